/*
 * Reads one title set: it lists the VOB files, lets a CIFO reader decode the IFO into temporary
 * tables, and turns these into titles, angles, chapters and cells. Both reading methods run
 * BeginParse, the reader and EndParse in that order, because the reader fills the tables
 * BeginParse creates. EndParse must tag angles and compute rates before building titles, as the
 * builder selects cells by tag and copies their rates. A shared budget bounds the building work.
 */
#include "core/info/DVDMovie.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/info/DVDFolder.h"
#include "core/info/DVDIFO.h"
#include "core/info/DVDParseState.h"

namespace CDVD {

namespace {

constexpr int kMaxVobIndex = 9;
// Angles, chapters and address entries examined per title set: real discs
// stay far below; a hostile file stops here, with a message.
constexpr uint32_t kBuildBudget = 1 << 17;

// A file that cannot be examined counts as 0 bytes, the same as an empty one.
int64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// Makes the titles of a title set: one per program chain, one angle per angle
// of the chain, one chapter per program, whose cells come from the cell-address
// entries of the chain's cells that belong to the angle.
class CTitleBuilder {
public:
  // The map keeps plain pointers to cells owned by the movie's Units, so a builder must be gone
  // before EndParse resets them. One key can have several entries.
  explicit CTitleBuilder(CMovie& movie) : m_movie(movie) {
    for (const auto& entry : movie.Units->AddressCells) m_entries[Key(*entry)].push_back(entry.get());
  }

  void Build() {
    for (const auto& unit : m_movie.Units->Units) {
      CTitle& title = m_movie.Video.AddTitle();
      for (int angle = 0; angle < unit->AngleCount; ++angle) BuildAngle(*unit, title, angle);
    }
  }

private:
  // Puts the VOB id in the upper half: VOB 2 with cell 3 gives 0x00020003.
  static uint32_t Key(const CCell& cell) { return uint32_t{cell.VobID} << 16 | cell.CellID; }

  void BuildAngle(const CUnit& unit, CTitle& title, int angle) {
    if (!Spend()) return;
    CAngle& result = title.AddAngle();
    result.PlaybackSeconds = unit.PlaybackSeconds;
    // Runs on through all chapters of an angle and starts afresh for the next angle.
    uint32_t lastEnd = 0;
    const int cellCount = static_cast<int>(unit.Cells.size());
    for (int k = 0; k < unit.ProgramCount && Spend(); ++k) {
      CChapter& chapter = result.AddChapter();
      // The map is 1-based and a program ends where the next begins. A map of 1, 4, 6 with 8 cells
      // gives the index ranges 0..2, 3..4 and 5..7.
      const int begin = std::max(unit.ProgramMap[k] - 1, 0);
      int end = k + 1 < unit.ProgramCount ? unit.ProgramMap[k + 1] - 1 : cellCount;
      // The map was checked for order but not against the cell count, so the end is cut here
      // before it is used as an index.
      if (end > cellCount) {
        if (m_movie.Messages.size() < kMaxMessages)
          m_movie.Messages.push_front(vxm::Format("Cell index overflow (%d for %d max)", end, cellCount));
        end = cellCount;
      }
      for (int c = begin; c < end; ++c)
        if (InAngle(*unit.Cells[c], angle)) AddChapterCells(*unit.Cells[c], chapter, lastEnd);
    }
  }

  // The low half of the tag is the cell's angle number, from 1: 0x32, the second of three, belongs
  // to angle 1 counted from 0. Cells tagged 0x11 lie outside a block and belong to every angle.
  static bool InAngle(const CCell& cell, int angle) {
    const int number = cell.AngleTag & 0x0F;
    return cell.AngleTag == 0x11 || number == angle + 1 || number == 0;
  }

  // The address entries of `cell` past the last end sector become chapter cells;
  // only the first carries the cell's playback time.
  void AddChapterCells(const CCell& cell, CChapter& chapter, uint32_t& lastEnd) {
    const auto found = m_entries.find(Key(cell));
    if (found == m_entries.end()) return;
    bool first = true;
    for (const CCell* entry : found->second) {
      if (!Spend()) return;
      // Skips sectors this angle already has. Entry 0 is exempt because it may start at sector 0,
      // which would not pass a comparison with the initial lastEnd of 0.
      if (entry->FirstSector <= lastEnd && entry->Index != 0) continue;
      chapter.AddCell(static_cast<uint16_t>(entry->Index), entry->VobID, entry->CellID, entry->FirstSector,
                      entry->LastSector, first ? cell.Seconds : 0, entry->AverageRate, entry->LowestRate,
                      entry->HighestRate);
      first = false;
      lastEnd = entry->LastSector;
    }
  }

  // Takes one unit from the budget shared by all titles of the set. Once it is used up, each
  // further call returns false and the loops unwind, keeping what was built; the message is added
  // at most once.
  bool Spend() {
    if (m_budget > 0) return --m_budget, true;
    if (!m_reported && m_movie.Messages.size() < kMaxMessages)
      m_movie.Messages.push_back("Title build limit reached");
    m_reported = true;
    return false;
  }

  CMovie& m_movie;
  std::map<uint32_t, std::vector<const CCell*>> m_entries;  // by VOB id and cell id, in table order
  uint32_t m_budget = kBuildBudget;
  bool m_reported = false;
};

}  // namespace

CMovie::CMovie(MessageList& messages) : Messages(messages) {}

// Defined here because the header only declares the parse-state classes, and their unique_ptr
// members need the full types for deletion.
CMovie::~CMovie() = default;

void CMovie::ReadTitleSet(const std::string& folder, int n) {
  const CFolderListing listing(folder);
  Number = static_cast<uint16_t>(n);
  TotalSize = 0;
  VOBs.clear();
  for (int i = 0; i <= kMaxVobIndex; ++i) {
    const std::string path = listing.Find(vxm::Format("vts_%02d_%d.vob", n, i));
    if (path.empty()) {
      // The menu VOB may be missing, but the title VOBs must be consecutive: with 1, 2 and 4
      // present, 4 is not listed.
      if (i == 0) continue;
      break;
    }
    t_VOB vob;
    vob.Size = FileSize(path);
    vob.FileIndex = static_cast<uint8_t>(i);
    vob.TitleSet = static_cast<uint8_t>(n);
    vob.Path = path;
    TotalSize += vob.Size;
    VOBs.push_back(std::move(vob));
  }
  BeginParse(n);
  const std::string name = vxm::Format("vts_%02d_0.ifo", n);
  const std::string ifo = listing.Find(name);
  CIFO reader(Messages);
  reader.Read(ifo.empty() ? vxm::PathJoin(folder, vxm::ToUpperAscii(name)) : ifo, *this);
  EndParse();
}

// VOBs and TotalSize are left as they were.
void CMovie::ReadTitleSetFromBytes(const uint8_t* data, size_t size, int n) {
  Number = static_cast<uint16_t>(n);
  BeginParse(n);
  CIFO reader(Messages);
  reader.ReadBytes(data, size, vxm::Format("VTS_%02d_0.IFO", n), *this);
  EndParse();
}

void CMovie::BeginParse(int n) {
  Number = static_cast<uint16_t>(n);
  TimeMap = std::make_unique<CTimeMapTable>();
  Units = std::make_unique<CUnitManager>();
  AddressMap = std::make_unique<CAddressMap>();
}

void CMovie::EndParse() {
  TagAngleCells();
  ComputeCellRates();
  BuildTitles();
  // The titles hold copies of the cell values by now, so the tables can go.
  TimeMap.reset();
  Units.reset();
  AddressMap.reset();
}

void CMovie::BuildTitles() {
  // Chains without address entries, or the reverse, give no titles at all.
  if (!Units || Units->Units.empty() || Units->AddressCells.empty()) return;
  CTitleBuilder(*this).Build();
}

}  // namespace CDVD
