// Data derived from a title set's records: the angle of every program-chain
// cell and the byte rates of every cell-address entry.
#include <algorithm>

#include "core/info/DVDMovie.h"
#include "core/info/DVDParseState.h"

namespace CDVD {

namespace {

// The standard allows nine angles; a damaged block count is not followed further.
constexpr uint32_t kMaxAngles = 9;
// VOBU map entries walked per title set; past this, cells get only their average rate.
constexpr uint64_t kWalkBudget = 1 << 24;

enum EBlockMode { kNotInBlock = 0, kFirstInBlock = 1, kInBlock = 2, kLastInBlock = 3 };

void TagUnit(CUnit& unit) {
  uint32_t n = 0;
  size_t blockStart = 0;
  for (size_t i = 0; i < unit.Cells.size(); ++i) {
    CCell& cell = *unit.Cells[i];
    switch (cell.Category >> 6) {
      case kNotInBlock:
        cell.AngleTag = 0x11;
        blockStart = i;
        break;
      case kFirstInBlock:
        cell.AngleTag = 0xF1;
        n = 1;
        blockStart = i;
        break;
      case kInBlock:
        ++n;
        cell.AngleTag = static_cast<uint8_t>(0xF0 | n);
        break;
      case kLastInBlock:
        ++n;
        cell.AngleTag = static_cast<uint8_t>(0xF0 | n);
        n *= 16;
        for (size_t j = blockStart; j <= i; ++j) {
          CCell& member = *unit.Cells[j];
          if ((member.AngleTag & 0xF0) == 0xF0) member.AngleTag = static_cast<uint8_t>((member.AngleTag & 0x0F) | n);
        }
        break;
    }
  }
  const uint32_t angles = n / 16;
  unit.AngleCount = angles == 0 ? 1 : static_cast<int32_t>(std::min(angles, kMaxAngles));
}

struct SRates {
  uint32_t average = 0;
  uint32_t lowest = 0xFFFFFFFF;
  uint32_t highest = 0;
  void Measure(uint32_t rate) {
    lowest = std::min(lowest, rate);
    highest = std::max(highest, rate);
  }
};

}  // namespace

void CMovie::TagAngleCells() {
  if (!Units) return;
  for (const auto& unit : Units->Units) TagUnit(*unit);
}

// Unsigned 32-bit arithmetic as the rates were always computed. Over the VOBU
// map from the first entry not below the cell's first sector up to the first
// entry above its last: the rate between neighbouring entries of different times.
void CMovie::ComputeCellRates() {
  if (!Units || !TimeMap || !AddressMap) return;
  const std::vector<uint32_t>& map = AddressMap->Entries;
  const bool ordered = std::is_sorted(map.begin(), map.end());
  const bool timed = TimeMap->TimeUnit > 0;
  const uint32_t unitMs = timed ? static_cast<uint32_t>(TimeMap->TimeUnit) * 1000 : 0;
  uint64_t walkBudget = kWalkBudget;
  for (const auto& entry : Units->AddressCells) {
    const uint32_t a = entry->FirstSector, b = entry->LastSector;
    SRates rates;
    uint32_t previousSector = 0, previousTime = 0;
    bool firstCounted = true;
    auto it = ordered ? std::lower_bound(map.begin(), map.end(), a) : map.begin();
    for (; it != map.end() && walkBudget > 0; ++it, --walkBudget) {
      const uint32_t s = *it;
      if (s < a) continue;
      if (s > b) break;
      const uint32_t t = timed ? TimeMap->TimeOfSector(s, unitMs) : previousTime;
      if (t != previousTime && !firstCounted) rates.Measure((s - previousSector) * 2048000u / (t - previousTime));
      previousSector = s;
      previousTime = t;
      firstCounted = false;
    }
    if (timed) {
      const uint32_t ta = TimeMap->TimeOfSector(a, unitMs), tb = TimeMap->TimeOfSector(b, unitMs);
      if (ta != tb) {
        rates.average = ((b - a + 1) * 2048u / (tb - ta)) * 1000u;
        rates.Measure(rates.average);
      }
    }
    entry->AverageRate = rates.average;
    entry->LowestRate = rates.lowest;
    entry->HighestRate = rates.highest;
  }
}

}  // namespace CDVD
