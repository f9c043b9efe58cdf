#pragma once
// The title model of a DVD-Video title set: titles, their angles, the chapters
// of an angle and the cells of a chapter, with playback times, sector ranges
// and byte rates. A sector is 2048 bytes; rates are bytes per second. Every
// object owns the objects in its lists. One thread per object tree.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CDVD {

// One cell: a program-chain cell, a cell-address entry or a cell of a chapter.
class CCell {
public:
  uint8_t Present = 1;
  int32_t Index = 0;           // cells before this one in the owning list
  uint16_t AddressEntry = 0;   // chapter cell: index of the cell-address entry it was made from
  uint16_t VobID = 0;
  uint16_t CellID = 0;
  uint8_t Category = 0;        // program-chain cells: first byte of the playback entry
  uint8_t AngleTag = 0;        // program-chain cells: block angle count << 4 | angle, 0x11 outside blocks
  uint32_t FirstSector = 0;    // first sector of the first VOBU
  uint32_t LastSector = 0;     // last sector of the last VOBU
  double Seconds = 0;
  uint32_t Sectors = 0;
  uint32_t AverageRate = 0;
  uint32_t LowestRate = 0xFFFFFFFF;
  uint32_t HighestRate = 0;
};

using CellList = std::vector<std::unique_ptr<CCell>>;

// Statistics folded over the present cells of a chapter or an angle.
class CCellStatistics {
public:
  uint32_t CellCount = 0;
  double TotalSeconds = 0;
  uint32_t TotalSectors = 0;
  uint32_t LowestFirstSector = 0xFFFFFFFF;
  uint32_t HighestLastSector = 0;
  uint32_t AverageRate = 0;
  uint32_t LowestRate = 0xFFFFFFFF;
  uint32_t HighestRate = 0;

protected:
  void ResetStatistics();
  void AddToStatistics(const CCell& cell);  // a present cell
  void FinishStatistics();                  // lowest rate and average rate
};

class CChapter : public CCellStatistics {
public:
  int32_t ChapterIndex = 0;  // 0 for the first chapter of the angle
  CellList Cells;

  CCell& AddCell(uint16_t addressEntry, uint16_t vobId, uint16_t cellId, uint32_t firstSector,
                 uint32_t lastSector, double seconds, uint32_t averageRate, uint32_t lowestRate,
                 uint32_t highestRate);
  void ComputeStatistics();
};

class CAngle : public CCellStatistics {
public:
  int32_t ChaptersWithCells = 0;
  int32_t TitleNumber = 0;
  int32_t AngleIndex = 0;    // 0 for the first angle
  std::vector<std::unique_ptr<CChapter>> Chapters;
  double PlaybackSeconds = 0;  // from the program chain

  CChapter& AddChapter();

private:
  friend class CTitle;
  void ComputeStatistics();
};

class CTitle {
public:
  int32_t Number = 0;  // 1 for the first title of the title set
  std::vector<std::unique_ptr<CAngle>> Angles;

  CAngle& AddAngle();
  // The statistics of every angle and chapter; playback times stay.
  void ComputeStatistics();
};

// Video attributes of a title set as texts, and its titles.
class CVideo {
public:
  std::string Coding;        // "MPEG 1", "MPEG 2"
  std::string Standard;      // "NTSC", "PAL"
  std::string AspectRatio;   // "4:3", "16:9", ...
  std::string AutoPanScan;   // "yes", "no"
  std::string Line21Field2;
  std::string Line21Field1;
  std::string Resolution;    // "720x576", ...
  std::string Letterbox;     // "no", "auto", "not auto"
  std::string FilmMode;      // PAL: "camera", "film"
  std::vector<std::unique_ptr<CTitle>> Titles;

  CTitle& AddTitle();
};

}  // namespace CDVD
