/*
 * Loads the records of an IFO file into slots and decodes them into a CMovie. Read and ReadBytes
 * both lead to ReadAll, which reads the header, tells the file's kind from its signature and, for
 * a title set, follows the header's sector numbers to further records. Decode then works from the
 * stored slots alone, with the stream no longer needed. Slots are not emptied between reads, so an
 * object serves one file.
 */
#include "core/info/DVDIFO.h"

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/info/DVDBytes.h"
#include "core/info/DVDParseState.h"

namespace CDVD {

namespace {

// Indexed by slot in messages, so the order must match ESlot.
constexpr const char* kSlotNames[CIFO::kSlotCount] = {
    "MAT", "PTT_SRPT", "PGCI", "MENU_PGCI", "TMAPTI", "MENU_CELL-ADDR", "MENU_VOBU_ADDR_MAP",
    "TITLE_CELL_ADDR", "TITLE_VOBU_ADDR_MAP", ""};

// The title-set records read, with the header offset of their sector numbers.
struct SRecordPointer {
  int slot;
  uint32_t headerOffset;
};
constexpr SRecordPointer kTitleSetRecords[] = {
    {CIFO::kPGCI, 0xCC}, {CIFO::kTMAPTI, 0xD4}, {CIFO::kTITLE_CELL_ADDR, 0xE0},
    {CIFO::kTITLE_VOBU_ADDR_MAP, 0xE4}};

// Real records stay far below this (a three-hour title's VOBU map is under 100 KB).
constexpr uint64_t kMaxRecordLength = 1 << 20;

}  // namespace

void CIFO::Read(const std::string& path, CMovie& movie) {
  m_name = vxm::FileName(path);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    m_movie = &movie;
    m_kind = kUnknown;
    AddMessage("file open error");
    // Decoding runs even without a file, so decoders have to accept empty records.
    Decode();
    return;
  }
  ReadAll(file, movie);
}

void CIFO::ReadBytes(const uint8_t* data, size_t size, const std::string& name, CMovie& movie) {
  m_name = name;
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  ReadAll(input, movie);
}

void CIFO::ReadAll(std::istream& input, CMovie& movie) {
  m_movie = &movie;
  m_kind = kUnknown;
  input.seekg(0, std::ios::end);
  const std::streamoff size = input.tellg();
  // A failed tellg gives -1, which becomes size 0; ReadRecord then reports even the header as a
  // null record.
  m_size = size > 0 ? static_cast<uint64_t>(size) : 0;
  m_input = &input;
  if (ReadRecord(0, kMAT) == 0) {
    movie.IFOLength = static_cast<uint32_t>(std::min<uint64_t>(m_size, 0xFFFFFFFF));
    const CRecordView header(m_records[kMAT], m_lengths[kMAT]);
    if (header.Has(0, 12) && std::memcmp(header.At(0), "DVDVIDEO-VTS", 12) == 0) {
      m_kind = kTitleSet;
      // Results are ignored on purpose of independence: a record that fails does not stop the ones
      // after it.
      for (const SRecordPointer& record : kTitleSetRecords)
        ReadRecord(header.U32(record.headerOffset), record.slot);
    } else if (header.Has(0, 12) && std::memcmp(header.At(0), "DVDVIDEO-VMG", 12) == 0) {
      m_kind = kVideoManager;
    } else {
      AddMessage("IFO Hdr error");
    }
  }
  m_input = nullptr;
  Decode();
}

size_t CIFO::ReadAt(uint64_t offset, uint8_t* buffer, size_t length) {
  // An earlier read that hit the end leaves error bits set, and the seek would fail without
  // clearing them.
  m_input->clear();
  m_input->seekg(static_cast<std::streamoff>(offset));
  if (!*m_input) return 0;
  m_input->read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length));
  return static_cast<size_t>(m_input->gcount());
}

int CIFO::ReadRecord(uint32_t sector, int slot) {
  const uint64_t offset = uint64_t{sector} * kSectorSize;
  // Sector 0 holds the header itself, so a zero pointer in any other slot means the record is
  // absent.
  if (offset >= m_size || (offset == 0 && slot != kMAT)) {
    AddMessage("null record entry in %s", kSlotNames[slot]);
    return 1;
  }
  std::vector<uint8_t> buffer(kSectorSize, 0);
  size_t got = ReadAt(offset, buffer.data(), kSectorSize);
  const CRecordView first(buffer, kSectorSize);
  uint64_t length = kSectorSize;
  // The end address is the index of the last byte, hence the + 1; it lies at byte 0 in the VOBU
  // map and at byte 4 in the other tables. An end of 4099 gives 4100 bytes, more than one sector,
  // so the record is read again in full below.
  if (slot == kTITLE_VOBU_ADDR_MAP) length = uint64_t{first.U32(0)} + 1;
  else if (slot != kMAT) length = uint64_t{first.U32(4)} + 1;
  length = std::min(length, m_size - offset);
  if (length > kMaxRecordLength) {
    AddMessage("Length error in %s", kSlotNames[slot]);
    length = kMaxRecordLength;
  }
  if (length > kSectorSize) {
    buffer.assign(length, 0);
    got = ReadAt(offset, buffer.data(), length);
  }
  // Stored before the short-read check: a truncated record keeps its full length, with zeros where
  // bytes were not read.
  m_records[slot] = std::move(buffer);
  m_lengths[slot] = static_cast<uint32_t>(length);
  if (got < length) {
    AddMessage("Eof error record %s (%d/%d)", kSlotNames[slot], static_cast<int>(length), static_cast<int>(got));
    return 4;
  }
  return 0;
}

void CIFO::AddMessage(const char* format, ...) {
  // The list belongs to the caller and is shared, so messages already in it count towards the cap.
  if (m_messages.size() >= kMaxMessages) return;
  va_list args;
  va_start(args, format);
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_messages.push_back(m_name + " : " + text);
}

void CIFO::Decode() {
  DecodeVideoAttributes();
  if (m_kind == kTitleSet) {
    DecodeAudioAttributes();
    DecodeSubPictureAttributes();
    DecodeTimeMap();
  }
  DecodeProgramChains();
  DecodeCellAddresses();
  DecodeAddressMap();
}

// Gives the index of the last byte, not a length. In a 100-byte record an end of 99 is kept, while
// 100 is reported and becomes 99. The record must not be empty, or the subtraction would wrap;
// callers test that first.
uint32_t CIFO::TableEnd(int slot, uint32_t at) {
  const CRecordView record(m_records[slot], m_lengths[slot]);
  const uint32_t end = record.U32(at);
  if (end < record.Length()) return end;
  AddMessage("Length error in %s", kSlotNames[slot]);
  return record.Length() - 1;
}

void CIFO::DecodeTimeMap() {
  const CRecordView record(m_records[kTMAPTI], m_lengths[kTMAPTI]);
  if (record.Empty() || !m_movie->TimeMap) return;
  const uint64_t end = TableEnd(kTMAPTI, 4);
  const uint32_t count = record.U16(0);
  for (uint32_t i = 0; i < count && record.Has(8 + 4 * i, 4); ++i) {
    const uint64_t start = record.U32(8 + 4 * i);
    // A map runs up to the next map's start, or to the table's end for the last one. With starts
    // 16 and 40, the first map has its 4-byte head at 16 and five entries from 20 to 36.
    uint64_t mapEnd = i + 1 < count && record.Has(8 + 4 * (i + 1), 4) ? record.U32(8 + 4 * (i + 1)) : end + 1;
    mapEnd = std::min(mapEnd, end + 1);
    // Maps without entries are passed over; the first one that has some is used and ends the loop.
    if (mapEnd <= start + 4) continue;
    CTimeMapTable& table = *m_movie->TimeMap;
    table.TimeUnit = record.U8(start);
    // The leading 0 puts the first stored entry at index 1. The mask below drops each entry's top
    // bit.
    table.Entries.assign(1, 0);
    for (uint64_t at = start + 4; at + 4 <= mapEnd; at += 4) table.Entries.push_back(record.U32(at) & 0x7FFFFFFF);
    return;
  }
}

void CIFO::DecodeCellAddresses() {
  const CRecordView record(m_records[kTITLE_CELL_ADDR], m_lengths[kTITLE_CELL_ADDR]);
  if (record.Empty() || !m_movie->Units) return;
  const uint32_t end = TableEnd(kTITLE_CELL_ADDR, 4);
  // Cells of 12 bytes follow an 8-byte head. An end of 31 gives (31 - 7) / 12 = 2 cells, at 8 and
  // 20; the test keeps a smaller end from wrapping.
  const uint32_t count = end >= 7 ? (end - 7) / 12 : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = 8 + 12 * uint64_t{i};
    m_movie->Units->AddAddressCell(record.U16(at), record.U8(at + 2), record.U32(at + 4), record.U32(at + 8));
  }
}

void CIFO::DecodeAddressMap() {
  const CRecordView record(m_records[kTITLE_VOBU_ADDR_MAP], m_lengths[kTITLE_VOBU_ADDR_MAP]);
  if (record.Empty() || !m_movie->AddressMap) return;
  const uint32_t end = TableEnd(kTITLE_VOBU_ADDR_MAP, 0);
  // Entries of 4 bytes follow the 4-byte end address: an end of 11 gives (11 - 3) / 4 = 2 entries,
  // at 4 and 8.
  const uint32_t count = end >= 3 ? (end - 3) / 4 : 0;
  std::vector<uint32_t>& entries = m_movie->AddressMap->Entries;
  entries.clear();
  for (uint32_t i = 0; i < count; ++i) entries.push_back(record.U32(4 + 4 * uint64_t{i}));
}

}  // namespace CDVD
