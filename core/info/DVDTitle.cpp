/*
 * Builds the tree of titles, angles, chapters and cells, where each parent owns and numbers its
 * children, and sums up times, sectors and rates. Statistics need the order reset, add, finish. An
 * angle recomputes its chapters but adds up the cells itself, so its average rate comes from total
 * size and time, not from chapter averages.
 */
#include "core/info/DVDTitle.h"

#include <algorithm>

namespace CDVD {

// Only the statistics fields return to their defaults; a chapter's cells and an angle's chapters
// stay.
void CCellStatistics::ResetStatistics() { *this = CCellStatistics(); }

void CCellStatistics::AddToStatistics(const CCell& cell) {
  ++CellCount;
  TotalSeconds += cell.Seconds;
  TotalSectors += cell.Sectors;
  LowestFirstSector = std::min(LowestFirstSector, cell.FirstSector);
  HighestLastSector = std::max(HighestLastSector, cell.LastSector);
  LowestRate = std::min(LowestRate, cell.LowestRate);
  HighestRate = std::max(HighestRate, cell.HighestRate);
}

void CCellStatistics::FinishStatistics() {
  // The highest value is the starting point for the minimum and means that no rate was measured;
  // it is reported as 0.
  if (LowestRate == 0xFFFFFFFF) LowestRate = 0;
  if (TotalSeconds <= 0) return;
  // Sectors are 2048 bytes: 1000 sectors in 2 seconds give 1024000 bytes a second. The limit comes
  // before the cast, as converting a double beyond the 32-bit range is undefined.
  const double average = TotalSectors * 2048.0 / TotalSeconds;
  AverageRate = average >= 4294967295.0 ? 0xFFFFFFFF : static_cast<uint32_t>(average);
}

CCell& CChapter::AddCell(uint16_t addressEntry, uint16_t vobId, uint16_t cellId, uint32_t firstSector,
                         uint32_t lastSector, double seconds, uint32_t averageRate, uint32_t lowestRate,
                         uint32_t highestRate) {
  auto cell = std::make_unique<CCell>();
  cell->Index = static_cast<int32_t>(Cells.size());
  cell->AddressEntry = addressEntry;
  cell->VobID = vobId;
  cell->CellID = cellId;
  cell->FirstSector = firstSector;
  cell->LastSector = lastSector;
  cell->Seconds = seconds;
  cell->Sectors = lastSector > firstSector ? lastSector - firstSector + 1 : 0;
  cell->AverageRate = averageRate;
  cell->LowestRate = lowestRate;
  cell->HighestRate = highestRate;
  Cells.push_back(std::move(cell));
  return *Cells.back();
}

void CChapter::ComputeStatistics() {
  ResetStatistics();
  for (const auto& cell : Cells)
    if (cell->Present) AddToStatistics(*cell);
  FinishStatistics();
}

CChapter& CAngle::AddChapter() {
  Chapters.push_back(std::make_unique<CChapter>());
  Chapters.back()->ChapterIndex = static_cast<int32_t>(Chapters.size() - 1);
  return *Chapters.back();
}

void CAngle::ComputeStatistics() {
  ResetStatistics();
  ChaptersWithCells = 0;
  for (const auto& chapter : Chapters) {
    chapter->ComputeStatistics();
    bool hasCells = false;
    for (const auto& cell : chapter->Cells) {
      if (!cell->Present) continue;
      AddToStatistics(*cell);
      hasCells = true;
    }
    // Adds 1 for a chapter with at least one present cell, else 0.
    ChaptersWithCells += hasCells;
  }
  FinishStatistics();
}

CAngle& CTitle::AddAngle() {
  Angles.push_back(std::make_unique<CAngle>());
  CAngle& angle = *Angles.back();
  angle.TitleNumber = Number;
  angle.AngleIndex = static_cast<int32_t>(Angles.size() - 1);
  return angle;
}

void CTitle::ComputeStatistics() {
  for (const auto& angle : Angles) angle->ComputeStatistics();
}

CTitle& CVideo::AddTitle() {
  Titles.push_back(std::make_unique<CTitle>());
  // Titles count from 1, while angle and chapter indexes start at 0. The number must be set before
  // angles are added, since AddAngle copies it.
  Titles.back()->Number = static_cast<int32_t>(Titles.size());
  return *Titles.back();
}

}  // namespace CDVD
