#pragma once
// The fixed code tables of dynamic-folder rules: what each criteria type
// tests in SQL, what each operand writes, and the ORDER BY of each sort code.
// Every word of SQL that a rule or a sort contributes comes from these tables;
// a rule's stored value enters only as a number or through SqlQuote.
#include <cstdint>
#include <string>
#include <string_view>

namespace vxm {

// Criteria type codes.
constexpr int32_t kCriteriaGroup = 0;
constexpr int32_t kCriteriaType = 1;
constexpr int32_t kCriteriaExtension = 2;
constexpr int32_t kCriteriaGenre = 3;
constexpr int32_t kCriteriaArtist = 4;
constexpr int32_t kCriteriaAlbumArtist = 5;
constexpr int32_t kCriteriaAlbum = 6;
constexpr int32_t kCriteriaRanking = 7;
constexpr int32_t kCriteriaParental = 8;
constexpr int32_t kCriteriaYear = 9;
constexpr int32_t kCriteriaMonth = 10;
constexpr int32_t kCriteriaSize = 11;
constexpr int32_t kCriteriaWidth = 12;
constexpr int32_t kCriteriaHeight = 13;
constexpr int32_t kCriteriaPlayCount = 14;
constexpr int32_t kCriteriaCreator = 15;
constexpr int32_t kCriteriaStudio = 16;
constexpr int32_t kCriteriaDateAdded = 17;
constexpr int32_t kCriteriaPath = 18;
constexpr int32_t kCriteriaTitle = 19;
constexpr int32_t kCriteriaDuration = 20;
constexpr int32_t kCriteriaBitrate = 21;
constexpr int32_t kCriteriaDatePlayed = 22;
constexpr int32_t kCriteriaDateCreated = 25;
constexpr int32_t kCriteriaDateModified = 26;
constexpr int32_t kCriteriaTrack = 27;
// Sort codes beyond the criteria types.
constexpr int32_t kSortRandomOld = 200;
constexpr int32_t kSortRandom = 201;

// Operand codes.
constexpr int32_t kOperandNone = 0;
constexpr int32_t kOperandIs = 1;
constexpr int32_t kOperandIsText = 2;
constexpr int32_t kOperandIsNot = 3;
constexpr int32_t kOperandIsNotText = 4;
constexpr int32_t kOperandLess = 5;
constexpr int32_t kOperandMore = 6;
constexpr int32_t kOperandStartsWith = 7;
constexpr int32_t kOperandContains = 8;
constexpr int32_t kOperandNotStartsWith = 9;

// Rule relations (RelationSibling, RelationChild).
constexpr int32_t kRelationAnd = 1;
constexpr int32_t kRelationOr = 2;

// The prime of the random order: (ROWID * multiplier) % kRandomPrime.
constexpr int64_t kRandomPrime = 100343;

enum class ECriteriaForm { None, Numeric, Text, Metadata };

// What a criteria type tests in a flat folder's SQL.
struct SCriteriaTerm {
  int32_t type;
  ECriteriaForm form;
  const char* column;  // the SQL term of Numeric and Text forms; null otherwise
  bool joinStreams;    // the term reads FileStreams
};

// The term of `type`; null for a type with none (0, 23, 24, above 27).
const SCriteriaTerm* FindCriteriaTerm(int32_t type);

// The numeric operands (1, 3, 5, 6) and the text operands (2, 4, 7, 8, 9).
bool IsNumericOperand(int32_t operand);
bool IsTextOperand(int32_t operand);

// The comparison an operand writes after its term: "=12" for a numeric
// operand, "=lower('rock')" or " LIKE 'a%'" for a text one (the value as an
// SQL literal). "" for an operand that is not of that form.
std::string NumericComparison(int32_t operand, int64_t value);
std::string TextComparison(int32_t operand, std::string_view value);

// The text " Metadata.DataType=%d AND lower(Metadata.Data)" for a metadata type.
std::string MetadataTerm(int32_t type);

// The joins rules and sorts need, and the grouping that folds the joined rows
// back to one row per file (a file without joined rows stays one row).
constexpr const char* kJoinFileStreams = " LEFT JOIN FileStreams ON FileStreams.FileID=Files.ID ";
constexpr const char* kJoinMetadata =
    " LEFT JOIN MetadataToFiles ON MetadataToFiles.FileID=Files.ID "
    "LEFT JOIN Metadata ON MetadataToFiles.DataID=Metadata.ID ";
constexpr const char* kGroupByFile = " GROUP BY Files.ID ";

// ORDER BY of a folder's sort attribute.
struct SOrderBy {
  std::string text;
  bool joinFileStreams = false;
  bool joinFilesToFolders = false;
  std::string condition = " ";
};
// Order of a folder's child folders.
std::string FolderOrderBy(int32_t sortAttribute, bool ascending);
// Order of a folder's files; `folderType` 31 dynamic, 33 playlist, other
// types ordinary; `multiplier` is the folder's random-order multiplier.
SOrderBy FileOrderBy(int32_t sortAttribute, bool ascending, int32_t folderType, int64_t multiplier);

}  // namespace vxm
