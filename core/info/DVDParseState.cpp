/*
 * Keeps the program chains and cells of a title set being read, and turns sectors into playback
 * times. Items take their list position as index and are held by pointer, so returned references
 * stay valid while the lists grow.
 */
#include "core/info/DVDParseState.h"

namespace CDVD {

// Unsigned 32-bit arithmetic throughout; entries past 65536 are not reachable.
uint32_t CTimeMapTable::TimeOfSector(uint32_t sector, uint32_t unitMs) const {
  if (sector == 0 || Entries.empty()) return 0;
  const uint32_t last = static_cast<uint32_t>(Entries.size() - 1);
  uint32_t k = 0;
  // Binary search for the last entry not above `sector`; it relies on ascending entries.
  for (uint32_t step = 0x8000; step >= 1; step /= 2)
    if (k + step <= last && Entries[k + step] <= sector) k += step;
  uint32_t time = k * unitMs;
  // With entries 0, 100, 300 and a unit of 4000 ms, sector 200 gives 4000 + 100 * 4000 / 200 =
  // 6000. Past the last entry the time stays at that entry's, and equal neighbours are left out to
  // avoid dividing by zero.
  if (k < last && Entries[k] < sector && Entries[k + 1] > Entries[k])
    time += (sector - Entries[k]) * unitMs / (Entries[k + 1] - Entries[k]);
  return time;
}

CCell& CUnit::AddCell(uint8_t category, uint16_t vobId, uint16_t cellId, uint32_t firstSector,
                      uint32_t lastSector, double seconds) {
  auto cell = std::make_unique<CCell>();
  cell->Index = static_cast<int32_t>(Cells.size());
  cell->Category = category;
  cell->VobID = vobId;
  cell->CellID = cellId;
  cell->FirstSector = firstSector;
  cell->LastSector = lastSector;
  cell->Seconds = seconds;
  cell->Sectors = lastSector > firstSector ? lastSector - firstSector + 1 : 0;
  Cells.push_back(std::move(cell));
  return *Cells.back();
}

CUnit& CUnitManager::AddUnit() {
  Units.push_back(std::make_unique<CUnit>());
  Units.back()->Index = static_cast<int32_t>(Units.size() - 1);
  return *Units.back();
}

CCell& CUnitManager::AddAddressCell(uint16_t vobId, uint16_t cellId, uint32_t firstSector,
                                    uint32_t lastSector) {
  auto cell = std::make_unique<CCell>();
  cell->Index = static_cast<int32_t>(AddressCells.size());
  cell->VobID = vobId;
  cell->CellID = cellId;
  cell->FirstSector = firstSector;
  cell->LastSector = lastSector;
  cell->Sectors = lastSector - firstSector + 1;
  AddressCells.push_back(std::move(cell));
  return *AddressCells.back();
}

}  // namespace CDVD
