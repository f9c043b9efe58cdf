// Program-chain table (PGCI) of a title set: one unit per program chain with
// its program map and cells. A chain that reaches outside the record, or whose
// program map holds 0 or goes backwards, is skipped.
#include "core/info/DVDBytes.h"
#include "core/info/DVDIFO.h"
#include "core/info/DVDParseState.h"

namespace CDVD {

namespace {

// Program chains, programs and cells kept per title set; far above real discs,
// low enough that a hostile table cannot make millions of objects.
constexpr uint32_t kMaxChainItems = 1 << 15;

// Offsets inside a program chain.
constexpr uint32_t kChainHeaderSize = 0xEC;
constexpr uint32_t kAudioControl = 0x0C;
constexpr uint32_t kSubPictureControl = 0x1C;
constexpr uint32_t kProgramMapOffset = 0xE6;
constexpr uint32_t kPlaybackTableOffset = 0xE8;
constexpr uint32_t kPositionTableOffset = 0xEA;
constexpr uint32_t kPlaybackEntrySize = 24;
constexpr uint32_t kPositionEntrySize = 4;

// Equal neighbours pass: 1, 3, 3, 5 is in order, 1, 4, 2 is not, and an empty map is. The caller
// must first make sure that all `programs` bytes lie inside the record.
bool ProgramMapInOrder(const CRecordView& record, uint64_t at, uint32_t programs) {
  uint8_t previous = 0;
  for (uint32_t k = 0; k < programs; ++k) {
    const uint8_t first = record.U8(at + k);
    if (first == 0 || first < previous) return false;
    previous = first;
  }
  return true;
}

}  // namespace

void CIFO::DecodeProgramChains() {
  const CRecordView record(m_records[kPGCI], m_lengths[kPGCI]);
  if (record.Empty() || !m_movie->Units) return;
  CUnitManager& units = *m_movie->Units;
  const uint32_t count = record.U16(0);
  uint32_t items = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Pointer entries of 8 bytes follow an 8-byte header, so the third one is at 24; its second
    // half holds the chain's offset in the record.
    const uint64_t pointer = 8 + 8 * uint64_t{i};
    // Later pointers lie still further on, so the whole loop ends here; chains already decoded are
    // kept.
    if (!record.Has(pointer, 8)) {
      AddMessage("Length error in %s", "PGCI");
      return;
    }
    const uint32_t offset = record.U32(pointer + 4);
    // Adds at most 1 + 255 + 255 = 511 per chain and is checked on every turn, so the sum cannot
    // wrap. Chains that are skipped later count too.
    items += 1 + record.U8(uint64_t{offset} + 2) + record.U8(uint64_t{offset} + 3);
    if (items > kMaxChainItems) {
      AddMessage("Too many program chains in %s", "PGCI");
      return;
    }
    // The unit is filled in place and taken off again on failure. The next chain then reuses its
    // index, so unit indexes have no gaps but can differ from positions in the pointer table.
    CUnit& unit = units.AddUnit();
    if (!DecodeProgramChain(unit, offset)) units.Units.pop_back();
  }
}

// Every check that can fail comes before the first write, so a refused chain leaves no marks in
// the audio and sub-picture use maps.
bool CIFO::DecodeProgramChain(CUnit& unit, uint32_t offset) {
  const CRecordView record(m_records[kPGCI], m_lengths[kPGCI]);
  const uint64_t base = offset;
  if (!record.Has(base, kChainHeaderSize)) {
    AddMessage("Length error in %s", "PGCI");
    return false;
  }
  const uint32_t programs = record.U8(base + 2);
  const uint32_t cells = record.U8(base + 3);
  // Table offsets are relative to the chain, not to the record; the 64-bit base keeps the sums
  // from wrapping.
  const uint64_t programMap = base + record.U16(base + kProgramMapOffset);
  const uint64_t playback = base + record.U16(base + kPlaybackTableOffset);
  const uint64_t position = base + record.U16(base + kPositionTableOffset);
  // An offset is checked only if its table has entries.
  if ((programs > 0 && !record.Has(programMap, programs)) ||
      (cells > 0 && (!record.Has(playback, uint64_t{cells} * kPlaybackEntrySize) ||
                     !record.Has(position, uint64_t{cells} * kPositionEntrySize)))) {
    AddMessage("Length error in %s", "PGCI");
    return false;
  }
  if (!ProgramMapInOrder(record, programMap, programs)) {
    AddMessage("Program map error in %s", "PGCI");
    return false;
  }

  unit.PlaybackSeconds = BcdTimeToSeconds(record.At(offset + 4));
  const uint8_t index = static_cast<uint8_t>(unit.Index);
  for (uint32_t j = 0; j < 8; ++j) {
    const uint8_t control = record.U8(base + kAudioControl + 2 * j);
    // The top bit marks the entry as available and the low three bits name the stream: 0x82
    // records this chain for stream 2. A later chain overwrites an earlier one.
    if (control & 0x80) m_movie->Audio.UseMap[control & 0x07] = index;
  }
  for (uint32_t j = 0; j < 32; ++j) {
    const uint64_t entry = base + kSubPictureControl + 4 * j;
    // Only the first byte's top bit decides, yet all four bytes name streams: 80 01 00 00 marks
    // streams 0 and 1.
    if ((record.U8(entry) & 0x80) == 0) continue;
    for (uint32_t k = 0; k < 4; ++k) m_movie->SubPicture.UseMap[record.U8(entry + k) & 0x1F] = index;
  }
  unit.ProgramCount = static_cast<int32_t>(programs);
  for (uint32_t k = 0; k < programs; ++k) unit.ProgramMap.push_back(record.U8(programMap + k));

  uint16_t vobId = 0, cellId = 0;
  for (uint32_t c = 0; c < cells; ++c) {
    const uint64_t place = position + kPositionEntrySize * uint64_t{c};
    const uint16_t vob = record.U16(place);
    const uint8_t cell = record.U8(place + 3);
    // A zero id continues from the previous cell, so ids 1, 0, 0 become 1, 2, 3; starting from 0,
    // a missing first id becomes 1.
    vobId = vob != 0 ? vob : static_cast<uint16_t>(vobId + 1);
    cellId = cell != 0 ? cell : static_cast<uint16_t>(cellId + 1);
    const uint64_t entry = playback + kPlaybackEntrySize * uint64_t{c};
    unit.AddCell(record.U8(entry), vobId, cellId, record.U32(entry + 8), record.U32(entry + 20),
                 BcdTimeToSeconds(record.At(static_cast<uint32_t>(entry + 4))));
  }
  return true;
}

}  // namespace CDVD
