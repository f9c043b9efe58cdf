/*
 * Carries values from a parsed side file into a library item. ReadXml picks a table of rows by the
 * file's kind and finds the root; ApplyRows then walks each row's path and hands the text to
 * Apply, which trims, converts and stores it. Property lists have no table and set their date
 * through SetDate instead. No state is kept between calls, so the result depends on the item
 * passed in and on the order of rows: a later row overwrites a single value, while list fields
 * only grow.
 */
#include "core/scan/SideFileReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "core/library/DBItemFile.h"
#include "core/scan/ThreadProcessFile.h"
#include "kit/XmlNoCase.h"

namespace {

using Field = CSideFileReader::EField;

// How a path "A/B" is walked: the first at every level, every last element
// under the first parents, or the first last element under every first-level one.
enum EWalk { kFirst, kEachLast, kEachFirst };

// One table line: where the text is, which field it sets and how many elements count. `split`
// matters only for list fields; Apply ignores it for the others.
struct SRow {
  const char* path;
  Field field;
  EWalk walk = kFirst;
  char split = 0;
};

// The sort title row has to stay below the local title row, because storing a title also
// overwrites the sort title. Of the two parental rows MPAARATING comes later and wins when both
// are present.
constexpr SRow kTitleRows[] = {
    {"PRODUCTIONYEAR", Field::kYear},        {"DESCRIPTION", Field::kDescription},
    {"PARENTALRATING/VALUE", Field::kParental}, {"MPAARATING", Field::kParental},
    {"LOCALTITLE", Field::kLocalTitle},      {"SORTITLE", Field::kSortTitle},
    {"GENRES/GENRE", Field::kGenres, kEachLast, ','}, {"STUDIOS/STUDIO", Field::kStudios, kEachLast, ','},
    {"PERSONS/PERSON", Field::kPersons, kEachLast}, {"RATING", Field::kRating},
    {"RELEASEDATE", Field::kDate},
};
// AIRED follows YEAR so that a full date replaces the plain year: "2011-04-17" sets 2011 and month
// 4. ACTOR/NAME takes one name from each of many ACTOR elements.
constexpr SRow kNfoRows[] = {
    {"YEAR", Field::kYear},          {"AIRED", Field::kYearMonth}, {"RATING", Field::kRating},
    {"MPAA", Field::kParental},      {"PLOT", Field::kDescription}, {"TITLE", Field::kTitle},
    {"GENRE", Field::kGenres, kEachLast}, {"DIRECTOR", Field::kCreators}, {"ARTIST", Field::kArtists},
    {"ALBUM", Field::kAlbum},        {"ACTOR/NAME", Field::kArtists, kEachFirst},
};
// Here the repeated element is NAME inside a single ACTOR, GENRE, DIRECTOR or STUDIO, so the walk
// is kEachLast where the table above needs kEachFirst for its actors.
constexpr SRow kContainerRows[] = {
    {"YEAR", Field::kYear},  {"PLOT", Field::kDescription},   {"TITLE", Field::kTitle},
    {"RATING", Field::kRating}, {"CERTIFICATION", Field::kParental},
    {"DIRECTOR/NAME", Field::kCreators, kEachLast}, {"GENRE/NAME", Field::kGenres, kEachLast},
    {"ACTOR/NAME", Field::kArtists, kEachLast},     {"STUDIO/NAME", Field::kStudios, kEachLast},
};
// Lists come as one element with separators: "|Drama|Comedy|" adds Drama and Comedy, since
// AddToList drops the empty pieces at both ends. Guest stars join the same artist list.
constexpr SRow kSeriesRows[] = {
    {"EPISODENAME", Field::kTitle},  {"SERIESNAME", Field::kAlbum}, {"OVERVIEW", Field::kDescription},
    {"GENRE", Field::kGenres, kFirst, '|'},      {"ACTORS", Field::kArtists, kFirst, '|'},
    {"GUESTSTARS", Field::kArtists, kFirst, '|'}, {"DIRECTOR", Field::kCreators, kFirst, '|'},
    {"FIRSTAIRED", Field::kYearMonth},
};

// The elements a row names below `root`.
std::vector<pugi::xml_node> Walk(const pugi::xml_node& root, const SRow& row) {
  const std::vector<std::string> parts = vxm::Split(row.path, '/');
  // Holds the matches of the level reached so far. A level without a match empties it, and the
  // later levels then have nothing to search, so the row sets nothing.
  std::vector<pugi::xml_node> nodes = {root};
  for (size_t level = 0; level < parts.size(); ++level) {
    // With two ACTOR elements of one NAME each, kEachLast on "ACTOR/NAME" takes the first ACTOR
    // and yields one node, while kEachFirst visits both and yields two. In a path of one part
    // level 0 is also the last, so kEachLast on "GENRE" yields every GENRE.
    const bool each = (row.walk == kEachLast && level + 1 == parts.size()) || (row.walk == kEachFirst && level == 0);
    std::vector<pugi::xml_node> next;
    for (const pugi::xml_node& node : nodes) {
      if (each) {
        for (const pugi::xml_node& child : CXmlNoCase::Children(node, parts[level])) next.push_back(child);
      } else if (pugi::xml_node child = CXmlNoCase::Child(node, parts[level])) {
        next.push_back(child);
      }
    }
    nodes = std::move(next);
  }
  return nodes;
}

// A "PERSON": its NAME into artists (ACTOR) or creators (DIRECTOR).
void ApplyPerson(CDBItemFile& item, const pugi::xml_node& person) {
  const std::string type = CXmlNoCase::Text(CXmlNoCase::Child(person, "TYPE"));
  const std::string name = CXmlNoCase::Text(CXmlNoCase::Child(person, "NAME"));
  // A person of another type is left out, and an empty name is dropped by Apply.
  if (vxm::EqualsNoCase(type, "ACTOR")) CSideFileReader::Apply(item, Field::kArtists, name);
  if (vxm::EqualsNoCase(type, "DIRECTOR")) CSideFileReader::Apply(item, Field::kCreators, name);
}

void ApplyRows(const pugi::xml_node& root, const SRow* rows, size_t count, CDBItemFile& item) {
  for (size_t i = 0; i < count; ++i) {
    const SRow& row = rows[i];
    // This row's path is not used. ORIGINALTITLE steps in only when the LOCALTITLE element is
    // absent, not when it is empty. The text is stored as kTitle because Apply has no case for
    // kLocalTitle.
    if (row.field == Field::kLocalTitle) {
      pugi::xml_node title = CXmlNoCase::Child(root, "LOCALTITLE");
      if (!title) title = CXmlNoCase::Child(root, "ORIGINALTITLE");
      CSideFileReader::Apply(item, Field::kTitle, CXmlNoCase::Text(title));
      continue;
    }
    for (const pugi::xml_node& node : Walk(root, row)) {
      if (row.field == Field::kPersons)
        ApplyPerson(item, node);
      else
        CSideFileReader::Apply(item, row.field, CXmlNoCase::Text(node), row.split);
    }
  }
}

// The value of the key that follows `key` among the dictionary's children.
void ReadPropertyList(const pugi::xml_node& plist, CDBItemFile& item) {
  const pugi::xml_node dict = CXmlNoCase::Child(plist, "DICT");
  const pugi::xml_node key = CXmlNoCase::Child(dict, "KEY");
  // Only the dictionary's first key is looked at; a list that starts with another key is ignored.
  if (!key || !vxm::EqualsNoCase(CXmlNoCase::Text(key), "METADATALIST")) return;
  pugi::xml_node array = key.next_sibling();
  // A property list keeps a key and its value as siblings, so the value is found by stepping
  // forward; text and comments between the elements are skipped by the node type test.
  while (array && !(array.type() == pugi::node_element && vxm::EqualsNoCase(array.name(), "ARRAY")))
    array = array.next_sibling();
  for (const pugi::xml_node& entry : CXmlNoCase::Children(array, "DICT")) {
    for (const pugi::xml_node& k : CXmlNoCase::Children(entry, "KEY")) {
      if (!vxm::EqualsNoCase(CXmlNoCase::Text(k), "DATETIMEORIGINAL")) continue;
      pugi::xml_node real = k.next_sibling();
      while (real && !(real.type() == pugi::node_element && vxm::EqualsNoCase(real.name(), "REAL")))
        real = real.next_sibling();
      // The number is an OLE date, counted in days from 1899-12-30: 40000.5 is noon on 2009-07-06.
      // With several entries the last valid date stays.
      if (real) CSideFileReader::SetDate(item, std::strtod(CXmlNoCase::Text(real).c_str(), nullptr), true);
    }
  }
}

// A format with fewer than three kinds repeats one of them, because an unfilled slot would be 0
// and match a kind of that value. `roots` refers to an array that lives only as long as the local
// table in ReadXml, so do not keep a copy beyond it.
struct SFormat {
  int kinds[3];
  std::initializer_list<std::string_view> roots;
  const SRow* rows;
  size_t count;
};

}  // namespace

void CSideFileReader::ReadXml(const pugi::xml_document& doc, int kind, CDBItemFile& item) {
  using K = CThreadProcessFile;
  if (kind == K::kPropertyList) {
    ReadPropertyList(CXmlNoCase::Root(doc, {"PLIST"}), item);
    return;
  }
  const SFormat formats[] = {
      {{K::kTitleXml, K::kMyMovies, K::kMovieXml}, {"TITLE", "ITEM"}, kTitleRows, std::size(kTitleRows)},
      {{K::kNfo, K::kMovieNfo, K::kTvShowNfo}, {"MOVIE", "EPISODEDETAILS", "MUSICVIDEO", "TVSHOW"}, kNfoRows,
       std::size(kNfoRows)},
      {{K::kContainer, K::kContainer, K::kContainer}, {"MOVIE"}, kContainerRows, std::size(kContainerRows)},
      {{K::kSeriesXml, K::kSeriesXml, K::kSeriesXml}, {"SERIES", "ITEM"}, kSeriesRows, std::size(kSeriesRows)},
  };
  for (const SFormat& format : formats) {
    if (std::find(std::begin(format.kinds), std::end(format.kinds), kind) == std::end(format.kinds)) continue;
    // A root of another name is passed over without a log entry. Each kind belongs to one format,
    // so the search ends here either way.
    if (pugi::xml_node root = CXmlNoCase::Root(doc, format.roots)) ApplyRows(root, format.rows, format.count, item);
    return;
  }
}

int CSideFileReader::Number(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // strtoll stops at the first non-digit and saturates on overflow, so "7.9" gives 7 and
  // "99999999999" is clamped to 2147483647.
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

void CSideFileReader::SetDate(CDBItemFile& item, double oleDate, bool withYearMonth) {
  const vxm::COleDateTime date = vxm::OleToDateTime(oleDate);
  // An invalid date must not replace the values already in the item.
  if (!date.valid) return;
  item.DateCreated = CDBDate(oleDate);
  if (withYearMonth) {
    item.Year = date.year;
    item.Month = date.month;
  }
}

namespace {

void AddToList(CDBItemFile::MetadataList& list, int32_t kind, const std::string& value) {
  const std::string piece = vxm::Trim(value);
  // Trimmed before the comparison, so " Drama" and "Drama" count as one entry.
  if (piece.empty() || CDBFuncs::IsInMetadataList(piece, list)) return;
  auto record = std::make_unique<CDBMetadata>();
  record->Data = piece;
  record->DataType = kind;
  list.push_back(std::move(record));
}

// Year from before the first '-', month from the two characters before the second.
void ApplyYearMonth(CDBItemFile& item, const std::string& text) {
  // In "2011-04-17" the hyphens are at 4 and 7: "2011" gives the year and the two characters from
  // 5, "04", give month 4. "2011-04" has no second hyphen and sets only the year; text without a
  // hyphen sets nothing.
  const size_t first = text.find('-');
  if (first == std::string::npos) return;
  item.Year = CSideFileReader::Number(text.substr(0, first));
  const size_t second = text.find('-', first + 1);
  // The lower bound keeps `second - 2` from wrapping around: in "--" the second hyphen is at 1,
  // and substr would throw.
  if (second != std::string::npos && second >= 2) item.Month = CSideFileReader::Number(text.substr(second - 2, 2));
}

}  // namespace

void CSideFileReader::Apply(CDBItemFile& item, EField field, const std::string& raw, char split) {
  const std::string text = vxm::Trim(raw);
  if (text.empty()) return;
  // Ties each list field to its list and to the type stored in the records. Fields not found here
  // fall through to the switch for single values.
  const std::pair<EField, std::pair<CDBItemFile::MetadataList*, int32_t>> lists[] = {
      {kGenres, {&item.Genres, kMetadataGenre}},   {kStudios, {&item.Studios, kMetadataStudio}},
      {kArtists, {&item.Artists, kMetadataArtist}}, {kCreators, {&item.Creators, kMetadataCreator}}};
  for (const auto& [listField, target] : lists) {
    if (listField != field) continue;
    for (const std::string& piece : split ? vxm::Split(text, split) : std::vector<std::string>{text})
      AddToList(*target.first, target.second, piece);
    return;
  }
  vxm::COleDateTime date;
  double ole = 0;
  switch (field) {
    case kYear: item.Year = Number(text); break;
    case kDescription: item.Description = text; break;
    case kParental: item.Parental = CDBFuncs::GetParentalFromText(text); break;
    // Without a sort title of its own an item sorts by its title, so a separate sort title has to
    // be applied afterwards.
    case kTitle: item.Title = item.SortTitle = text; break;
    case kSortTitle: item.SortTitle = text; break;
    case kRating: item.Rating = Number(text); break;
    case kAlbum: item.AlbumName = text; break;
    case kYearMonth: ApplyYearMonth(item, text); break;
    case kDate:
      // `date` is converted only after a successful parse; on failure DateCreated keeps its value.
      if (CDBFuncs::ParseDateTime(text, date) && vxm::DateTimeToOle(date, ole)) item.DateCreated = CDBDate(ole);
      break;
    // kLocalTitle and kPersons end here without effect; ApplyRows resolves them before calling.
    default: break;
  }
}
