/*
 * Assembles a small information file whose fields can then be damaged byte by byte. The
 * constructor zeroes the buffer and points the header at fixed sectors; each Set method then fills
 * the table in one of them, so their order does not matter. Numbers are big-endian, offsets count
 * from the start of their table, and end fields hold the offset of the last byte, not a size.
 * Callers must keep a table within its 2048 bytes, as a longer one runs into the next sector.
 */
#pragma once
// Builds a title-set information file in memory: the header in sector 0, the
// program chains in sector 1, the time maps in 2, the cell addresses in 3 and
// the VOBU address map in 4, as the DVD-Video tests and fuzzing need them.
#include <cstdint>
#include <cstring>
#include <vector>

namespace vxmtest {

class CIfoImage {
public:
  static constexpr size_t kSector = 2048;
  enum { kPgciSector = 1, kTimeMapSector = 2, kCellAddressSector = 3, kAddressMapSector = 4, kSectors = 5 };

  // One playback record together with its position entry. The first and last sectors are both part
  // of the cell, so 0 to 9 is ten sectors.
  struct SCell {
    uint8_t category = 0;  // bits 7-6 the block mode
    uint16_t vob = 1;
    uint8_t cell = 1;
    uint32_t first = 0, last = 0;
    uint8_t seconds = 0;   // whole seconds of a PAL time
  };
  // The chain's time is written as given and not summed from the cells, so a test can make the two
  // differ. Program map entries are 1-based first cells.
  struct SChain {
    uint8_t seconds = 0;
    std::vector<uint8_t> programMap{1};
    std::vector<SCell> cells;
  };
  struct SAddress {
    uint16_t vob = 1;
    uint8_t cell = 1;
    uint32_t first = 0, last = 0;
  };

  // The pointers are set even for tables that are not filled later; those read as zero counts.
  CIfoImage() : bytes(kSectors * kSector, 0) {
    std::memcpy(bytes.data(), "DVDVIDEO-VTS", 12);
    Put32(0xCC, kPgciSector);
    Put32(0xD4, kTimeMapSector);
    Put32(0xE0, kCellAddressSector);
    Put32(0xE4, kAddressMapSector);
    Put16(0x100, 0x5C01);  // MPEG 2, PAL, 16:9, 720x576, film
  }

  // at() throws when the offset lies outside the image, so a wrong offset stops the test.
  void Put8(size_t at, uint8_t value) { bytes.at(at) = value; }
  void Put16(size_t at, uint16_t value) { Put8(at, value >> 8), Put8(at + 1, value & 0xFF); }
  void Put32(size_t at, uint32_t value) { Put16(at, value >> 16), Put16(at + 2, value & 0xFFFF); }
  // Valid for 0 to 99: 47 becomes 4 * 16 + 7 = 0x47.
  static uint8_t Bcd(int value) { return static_cast<uint8_t>(value / 10 * 16 + value % 10); }
  // A PAL BCD time of whole seconds at `at`.
  void PutTime(size_t at, int seconds) {
    Put8(at, Bcd(seconds / 3600)), Put8(at + 1, Bcd(seconds / 60 % 60)), Put8(at + 2, Bcd(seconds % 60));
    // Rate bits 01 stand for 25 frames per second, with zero frames.
    Put8(at + 3, 0x40);
  }

  void SetChains(const std::vector<SChain>& chains) {
    const size_t base = kPgciSector * kSector;
    Put16(base, static_cast<uint16_t>(chains.size()));
    // Chains follow the header and the pointers: the first is at 16 when there is one chain and at
    // 24 when there are two.
    size_t at = 8 + 8 * chains.size();
    for (size_t i = 0; i < chains.size(); ++i) {
      const SChain& chain = chains[i];
      Put32(base + 8 + 8 * i + 4, static_cast<uint32_t>(at));
      const size_t pgc = base + at;
      const size_t cells = chain.cells.size();
      Put8(pgc + 2, static_cast<uint8_t>(chain.programMap.size()));
      Put8(pgc + 3, static_cast<uint8_t>(cells));
      PutTime(pgc + 4, chain.seconds);
      // The three parts lie back to back. With one program and one cell the map is at 0xEC,
      // playback at 0xED and position at 0x105.
      const size_t map = 0xEC, playback = map + chain.programMap.size(), position = playback + 24 * cells;
      Put16(pgc + 0xE6, static_cast<uint16_t>(map));
      Put16(pgc + 0xE8, static_cast<uint16_t>(playback));
      Put16(pgc + 0xEA, static_cast<uint16_t>(position));
      for (size_t k = 0; k < chain.programMap.size(); ++k) Put8(pgc + map + k, chain.programMap[k]);
      for (size_t c = 0; c < cells; ++c) {
        const SCell& cell = chain.cells[c];
        Put8(pgc + playback + 24 * c, cell.category);
        PutTime(pgc + playback + 24 * c + 4, cell.seconds);
        Put32(pgc + playback + 24 * c + 8, cell.first);
        Put32(pgc + playback + 24 * c + 20, cell.last);
        Put16(pgc + position + 4 * c, cell.vob);
        Put8(pgc + position + 4 * c + 3, cell.cell);
      }
      at += position + 4 * cells;
    }
    Put32(base + 4, static_cast<uint32_t>(at - 1));
  }

  void SetCellAddresses(const std::vector<SAddress>& entries) {
    const size_t base = kCellAddressSector * kSector;
    // This count stays 1 however many entries follow; their number shows only in the end offset,
    // for instance 8 + 12 * 3 - 1 = 43 for three.
    Put16(base, 1);
    Put32(base + 4, static_cast<uint32_t>(8 + 12 * entries.size() - 1));
    for (size_t i = 0; i < entries.size(); ++i) {
      Put16(base + 8 + 12 * i, entries[i].vob);
      Put8(base + 8 + 12 * i + 2, entries[i].cell);
      Put32(base + 8 + 12 * i + 4, entries[i].first);
      Put32(base + 8 + 12 * i + 8, entries[i].last);
    }
  }

  void SetAddressMap(const std::vector<uint32_t>& sectors) {
    const size_t base = kAddressMapSector * kSector;
    Put32(base, static_cast<uint32_t>(4 + 4 * sectors.size() - 1));
    for (size_t i = 0; i < sectors.size(); ++i) Put32(base + 4 + 4 * i, sectors[i]);
  }

  // Time maps of (unit in seconds, sector entries); an empty entry list is a bare 4-byte header.
  void SetTimeMaps(const std::vector<std::pair<uint8_t, std::vector<uint32_t>>>& maps) {
    const size_t base = kTimeMapSector * kSector;
    Put16(base, static_cast<uint16_t>(maps.size()));
    size_t at = 8 + 4 * maps.size();
    for (size_t i = 0; i < maps.size(); ++i) {
      Put32(base + 8 + 4 * i, static_cast<uint32_t>(at));
      Put8(base + at, maps[i].first);
      Put16(base + at + 2, static_cast<uint16_t>(maps[i].second.size()));
      for (size_t k = 0; k < maps[i].second.size(); ++k) Put32(base + at + 4 + 4 * k, maps[i].second[k]);
      // An empty map still takes its 4-byte header, so of two maps, the first empty, the second
      // starts at 16 + 4 = 20.
      at += 4 + 4 * maps[i].second.size();
    }
    Put32(base + 4, static_cast<uint32_t>(at - 1));
  }

  std::vector<uint8_t> bytes;
};

}  // namespace vxmtest
