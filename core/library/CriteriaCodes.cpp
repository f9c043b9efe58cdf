#include "core/library/CriteriaCodes.h"

#include <algorithm>
#include <iterator>

#include "core/db/SqlLiteral.h"
#include "core/library/ItemTypes.h"

namespace vxm {

namespace {

using enum ECriteriaForm;

constexpr SCriteriaTerm kTerms[] = {
    {kCriteriaType, Numeric, "Files.Type", false},
    {kCriteriaExtension, Metadata, nullptr, false},
    {kCriteriaGenre, Metadata, nullptr, false},
    {kCriteriaArtist, Metadata, nullptr, false},
    {kCriteriaAlbumArtist, Metadata, nullptr, false},
    {kCriteriaAlbum, Metadata, nullptr, false},
    {kCriteriaRanking, Numeric, "Files.Rating", false},
    {kCriteriaParental, Numeric, "Files.Parental", false},
    {kCriteriaYear, Numeric, "Files.Year", false},
    {kCriteriaMonth, Numeric, "Files.Month", false},
    {kCriteriaSize, Numeric, "Files.FileSize", false},
    {kCriteriaWidth, Numeric, "FileStreams.Width", true},
    {kCriteriaHeight, Numeric, "FileStreams.Height", true},
    {kCriteriaPlayCount, Numeric, "Files.PlayCount", false},
    {kCriteriaCreator, Metadata, nullptr, false},
    {kCriteriaStudio, Metadata, nullptr, false},
    {kCriteriaDateAdded, Numeric, "Files.DateAdded", false},
    {kCriteriaPath, Text, "lower(Files.Path)", false},
    {kCriteriaTitle, Text, "lower(Files.Title)", false},
    {kCriteriaDuration, Numeric, "Files.Duration", false},
    {kCriteriaBitrate, Numeric, "Files.Bitrate", false},
    {kCriteriaDatePlayed, Numeric, "Files.DateLastPlayed", false},
    {kCriteriaDateCreated, Numeric, "Files.DateCreated", false},
    {kCriteriaDateModified, Numeric, "Files.DateModified", false},
    {kCriteriaTrack, Numeric, "Files.TrackOrder", false},
};

struct SNumericOperand {
  int32_t operand;
  const char* sign;
};
constexpr SNumericOperand kNumericOperands[] = {
    {kOperandIs, "="}, {kOperandIsNot, "<>"}, {kOperandLess, "<"}, {kOperandMore, ">"}};

// A text operand writes: before, the value as a literal (with LIKE percent
// signs added), after.
struct STextOperand {
  int32_t operand;
  const char* before;
  const char* after;
  bool percentBefore;
  bool percentAfter;
};
constexpr STextOperand kTextOperands[] = {
    {kOperandIsText, "=lower(", ")", false, false},
    {kOperandIsNotText, "<>lower(", ")", false, false},
    {kOperandStartsWith, " LIKE ", "", false, true},
    {kOperandContains, " LIKE ", "", true, true},
    {kOperandNotStartsWith, " NOT LIKE ", "", false, true},
};

template <class Table>
auto Find(const Table& table, int32_t code) -> decltype(&table[0]) {
  auto it = std::find_if(std::begin(table), std::end(table), [code](const auto& e) { return e.operand == code; });
  return it == std::end(table) ? nullptr : &*it;
}

// Sort codes with an order of their own in folder mode.
struct SFolderOrder {
  int32_t code;
  const char* key;
};
constexpr SFolderOrder kFolderOrders[] = {
    {kCriteriaParental, "Parental"},
    {kCriteriaPath, "lower(Path) COLLATE DBNaturalSort"},
    {kCriteriaTitle, "lower(SortTitle) COLLATE DBNaturalSort"},
};
constexpr const char* kFolderOrderDefault = "ORDER BY FolderOrder, lower(SortTitle) COLLATE DBNaturalSort ASC";

// Sort codes with an order of their own in file mode.
struct SFileOrder {
  int32_t code;
  const char* key;
  const char* streamCondition;  // joins the streams with this condition; null: no join
  bool playlistTieBreak;        // a playlist adds its link order as the second key
};
constexpr SFileOrder kFileOrders[] = {
    {kCriteriaType, "Type", nullptr, false},
    {kCriteriaRanking, "Rating", nullptr, false},
    {kCriteriaParental, "Parental", nullptr, false},
    {kCriteriaYear, "Year", nullptr, false},
    {kCriteriaMonth, "Month", nullptr, false},
    {kCriteriaSize, "FileSize", nullptr, false},
    {kCriteriaWidth, "FileStreams.Width", "AND FileStreams.Width>0", false},
    {kCriteriaHeight, "FileStreams.Height", "AND FileStreams.Height>0", false},
    {kCriteriaPlayCount, "PlayCount", nullptr, false},
    {kCriteriaDateAdded, "DateAdded", nullptr, false},
    {kCriteriaPath, "lower(Path) COLLATE DBNaturalSort", nullptr, false},
    {kCriteriaTitle, "lower(SortTitle) COLLATE DBNaturalSort", nullptr, false},
    {kCriteriaDuration, "Duration", nullptr, false},
    {kCriteriaBitrate, "Bitrate", nullptr, false},
    {kCriteriaDatePlayed, "DateLastPlayed", nullptr, true},
    {kCriteriaDateCreated, "DateCreated", nullptr, true},
    {kCriteriaDateModified, "DateModified", nullptr, true},
    {kCriteriaTrack, "TrackOrder", nullptr, true},
};
constexpr const char* kFileOrderDefault = "ORDER BY TrackOrder, lower(SortTitle) COLLATE DBNaturalSort ASC";

const char* Direction(bool ascending) { return ascending ? "ASC" : "DESC"; }

}  // namespace

const SCriteriaTerm* FindCriteriaTerm(int32_t type) {
  auto it = std::find_if(std::begin(kTerms), std::end(kTerms), [type](const auto& t) { return t.type == type; });
  return it == std::end(kTerms) ? nullptr : &*it;
}

bool IsNumericOperand(int32_t operand) { return Find(kNumericOperands, operand) != nullptr; }

bool IsTextOperand(int32_t operand) { return Find(kTextOperands, operand) != nullptr; }

std::string NumericComparison(int32_t operand, int64_t value) {
  const SNumericOperand* op = Find(kNumericOperands, operand);
  return op ? op->sign + std::to_string(value) : std::string();
}

std::string TextComparison(int32_t operand, std::string_view value) {
  const STextOperand* op = Find(kTextOperands, operand);
  if (!op) return {};
  std::string pattern;
  if (op->percentBefore) pattern += '%';
  pattern += value.substr(0, value.find('\0'));
  if (op->percentAfter) pattern += '%';
  return op->before + SqlQuote(pattern) + op->after;
}

std::string MetadataTerm(int32_t type) {
  return " Metadata.DataType=" + std::to_string(type) + " AND lower(Metadata.Data)";
}

std::string FolderOrderBy(int32_t sortAttribute, bool ascending) {
  for (const SFolderOrder& order : kFolderOrders)
    if (order.code == sortAttribute) return std::string(" ORDER BY ") + order.key + " " + Direction(ascending);
  return kFolderOrderDefault;
}

SOrderBy FileOrderBy(int32_t sortAttribute, bool ascending, int32_t folderType, int64_t multiplier) {
  SOrderBy result;
  const bool playlist = folderType == kTypePlaylist;
  result.joinFilesToFolders = playlist;
  if (sortAttribute == kSortRandom || sortAttribute == kSortRandomOld) {
    if (folderType == kTypeDynamicFolder) {
      const std::string prime = std::to_string(kRandomPrime);
      result.text = " ORDER BY ((Files.ROWID * " + std::to_string(multiplier) + ") % " + prime + ")";
    } else {
      result.text = " ORDER BY FilesToFolders.ROWID ASC";
      result.joinFilesToFolders = true;
    }
    return result;
  }
  for (const SFileOrder& order : kFileOrders) {
    if (order.code != sortAttribute) continue;
    result.text = std::string(" ORDER BY ") + order.key + " " + Direction(ascending);
    if (playlist && order.playlistTieBreak) result.text += ", FilesToFolders.ROWID";
    if (order.streamCondition) {
      result.joinFileStreams = true;
      result.condition = order.streamCondition;
    }
    return result;
  }
  result.text = kFileOrderDefault;
  return result;
}

}  // namespace vxm
