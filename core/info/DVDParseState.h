#pragma once
// What a title set's IFO file holds while the title set is built: the time
// map, the VOBU address map, the program chains and the cell-address table.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/info/DVDTitle.h"

namespace CDVD {

// Entry k: the sector reached after k time units; entry 0 is sector 0.
class CTimeMapTable {
public:
  int32_t TimeUnit = -1;           // seconds; -1 when no time map was found
  std::vector<uint32_t> Entries;   // the count is Entries.size()

  // Milliseconds at `sector`, interpolated between entries; `unitMs` = TimeUnit * 1000.
  uint32_t TimeOfSector(uint32_t sector, uint32_t unitMs) const;
};

class CAddressMap {
public:
  std::vector<uint32_t> Entries;   // VOBU start sectors
};

// One program chain.
class CUnit {
public:
  int32_t ProgramCount = 0;
  std::vector<uint8_t> ProgramMap;  // per program, the 1-based number of its first cell
  CellList Cells;
  int32_t Index = 0;                // 0 for the first program chain
  double PlaybackSeconds = 0;
  int32_t AngleCount = 1;

  CCell& AddCell(uint8_t category, uint16_t vobId, uint16_t cellId, uint32_t firstSector,
                 uint32_t lastSector, double seconds);
};

class CUnitManager {
public:
  std::vector<std::unique_ptr<CUnit>> Units;
  CellList AddressCells;

  CUnit& AddUnit();
  CCell& AddAddressCell(uint16_t vobId, uint16_t cellId, uint32_t firstSector, uint32_t lastSector);
};

}  // namespace CDVD
