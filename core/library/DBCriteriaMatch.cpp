// In-memory test of one dynamic-folder rule against a file item, used by the
// criteria thread for folders whose files are grouped into generated
// subfolders. The comparison texts are those the SQL of a flat folder writes.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/StringUtils.h"
#include "core/library/CriteriaCodes.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBItemFile.h"

namespace {

using TFile = const CDBItemFile&;

// The fields each criteria type tests in memory, by kind of test.
struct SNumberField {
  int32_t type;
  const char* name;
  int64_t (*get)(TFile);
};
constexpr SNumberField kNumberFields[] = {
    {vxm::kCriteriaType, "Type", [](TFile f) -> int64_t { return f.Type; }},
    {vxm::kCriteriaExtension, "ExtensionID", [](TFile f) -> int64_t { return f.ExtensionID; }},
    {vxm::kCriteriaAlbum, "AlbumID", [](TFile f) -> int64_t { return f.AlbumID; }},
    {vxm::kCriteriaRanking, "Rating", [](TFile f) -> int64_t { return f.Rating; }},
    {vxm::kCriteriaParental, "Parental", [](TFile f) -> int64_t { return f.Parental; }},
    {vxm::kCriteriaYear, "Year", [](TFile f) -> int64_t { return f.Year; }},
    {vxm::kCriteriaMonth, "Month", [](TFile f) -> int64_t { return f.Month; }},
    {vxm::kCriteriaTrack, "TrackOrder", [](TFile f) -> int64_t { return f.TrackOrder; }},
};

struct SDateField {
  int32_t type;
  const char* name;
  double (*get)(TFile);
};
constexpr SDateField kDateFields[] = {
    {vxm::kCriteriaDateAdded, "DateAdded", [](TFile f) { return f.DateAdded.Value; }},
    {vxm::kCriteriaDatePlayed, "DateLastPlayed", [](TFile f) { return f.DateLastPlayed.Value; }},
    {vxm::kCriteriaDateCreated, "DateCreated", [](TFile f) { return f.DateCreated.Value; }},
    {vxm::kCriteriaDateModified, "DateModified", [](TFile f) { return f.DateModified.Value; }},
};

struct SListField {
  int32_t type;
  const CDBItemFile::MetadataList& (*get)(TFile);
};
constexpr SListField kListFields[] = {
    {vxm::kCriteriaGenre, [](TFile f) -> const CDBItemFile::MetadataList& { return f.Genres; }},
    {vxm::kCriteriaArtist, [](TFile f) -> const CDBItemFile::MetadataList& { return f.Artists; }},
    {vxm::kCriteriaAlbumArtist, [](TFile f) -> const CDBItemFile::MetadataList& { return f.AlbumArtists; }},
    {vxm::kCriteriaCreator, [](TFile f) -> const CDBItemFile::MetadataList& { return f.Creators; }},
    {vxm::kCriteriaStudio, [](TFile f) -> const CDBItemFile::MetadataList& { return f.Studios; }},
};

constexpr const char* kTitleField = "lower(Title)";

template <class Table>
auto FindField(const Table& table, int32_t type) -> decltype(&table[0]) {
  for (const auto& field : table)
    if (field.type == type) return &field;
  return nullptr;
}

// Length of the UTF-8 character at `i`, as SQLite steps through text: a lead
// byte of 0xC0 or above takes the continuation bytes that follow it.
size_t CharLength(std::string_view text, size_t i) {
  size_t n = 1;
  if (static_cast<unsigned char>(text[i]) >= 0xC0)
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// SQLite's LIKE without ESCAPE: '%' any run of characters, '_' one
// character, ASCII letters compared without regard to case.
bool Like(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0;
  size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '%') {
      starP = ++p;
      starT = t;
    } else if (p < pattern.size() && pattern[p] == '_') {
      ++p;
      t += CharLength(text, t);
    } else if (p < pattern.size() && FoldAscii(pattern[p]) == FoldAscii(text[t])) {
      ++p;
      ++t;
    } else if (starP != std::string_view::npos) {
      p = starP;
      starT += CharLength(text, starT);
      t = starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

// Whole days times 10^12, saturated where the product leaves 64 bits (a
// file time read as a date would overflow).
int64_t DateNumber(double oleDate) {
  constexpr int64_t kScale = 1000000000000LL;
  constexpr double kMaxDays = static_cast<double>(std::numeric_limits<int64_t>::max() / kScale);
  if (std::isnan(oleDate)) return 0;
  const double days = std::trunc(oleDate);
  if (days > kMaxDays) return std::numeric_limits<int64_t>::max();
  if (days < -kMaxDays) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(days) * kScale;
}

}  // namespace

bool CDBCriteria::MatchFile(const CDBItemFile& file, std::string& trace) const {
  trace = " ( ";
  bool result = false;
  if (const SNumberField* field = FindField(kNumberFields, Type)) {
    trace += field->name;
    result = MatchNumber(field->get(file), trace);
  } else if (const SDateField* date = FindField(kDateFields, Type)) {
    trace += date->name;
    result = MatchDate(date->get(file), trace);
  } else if (const SListField* list = FindField(kListFields, Type)) {
    result = MatchList(list->get(file), trace);
  } else if (Type == vxm::kCriteriaTitle) {
    trace += kTitleField;
    result = MatchText(file.Title, trace);
  }
  trace += " ) ";
  return result;
}

bool CDBCriteria::MatchNumber(int64_t number, std::string& trace) const {
  trace += vxm::NumericComparison(Operand, NumericValue);
  switch (Operand) {
    case vxm::kOperandIs: return number == NumericValue;
    case vxm::kOperandIsNot: return number != NumericValue;
    case vxm::kOperandLess: return number < NumericValue;
    case vxm::kOperandMore: return number > NumericValue;
    default: return false;
  }
}

bool CDBCriteria::MatchNumber(int32_t number, std::string& trace) const {
  return MatchNumber(static_cast<int64_t>(number), trace);
}

bool CDBCriteria::MatchText(std::string_view text, std::string& trace) const {
  trace += vxm::TextComparison(Operand, Value);
  const std::string_view value = std::string_view(Value).substr(0, Value.find('\0'));
  switch (Operand) {
    case vxm::kOperandIsText: return vxm::EqualsNoCase(text, value);
    case vxm::kOperandIsNotText: return !vxm::EqualsNoCase(text, value);
    case vxm::kOperandStartsWith: return Like(std::string(value) + "%", text);
    case vxm::kOperandContains: return Like("%" + std::string(value) + "%", text);
    case vxm::kOperandNotStartsWith: return !Like(std::string(value) + "%", text);
    default: return false;
  }
}

bool CDBCriteria::MatchList(const std::vector<std::unique_ptr<CDBMetadata>>& list, std::string& trace) const {
  trace += vxm::NumericComparison(Operand, NumericValue);
  const bool found = std::any_of(list.begin(), list.end(), [this](const auto& m) { return m && m->ID == NumericValue; });
  switch (Operand) {
    case vxm::kOperandIs: return found;
    // "less" and "more" have no meaning for a list; they read as "is not".
    case vxm::kOperandIsNot:
    case vxm::kOperandLess:
    case vxm::kOperandMore: return !list.empty() && !found;
    default: return false;
  }
}

bool CDBCriteria::MatchDate(double oleDate, std::string& trace) const {
  return MatchNumber(DateNumber(oleDate), trace);
}
