#include "core/library/SearchFilter.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "common/StringUtils.h"
#include "common/TimeUtils.h"
#include "core/library/SearchCriteria.h"

namespace {

// The parts one after the other.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

enum class EProperty { Class, FileText, FileNumber, FileDate, Metadata, Present, Absent };

struct SProperty {
  const char* name;
  EProperty kind;
  const char* sql;  // the column, or the metadata kinds
};
constexpr SProperty kProperties[] = {
    {"upnp:class", EProperty::Class, nullptr},
    {"dc:title", EProperty::FileText, "Files.Title"},
    {"dc:creator", EProperty::Metadata, "4,5,15"},
    {"upnp:artist", EProperty::Metadata, "4,5"},
    {"upnp:album", EProperty::Metadata, "6"},
    {"upnp:genre", EProperty::Metadata, "3"},
    {"upnp:originalTrackNumber", EProperty::FileNumber, "Files.TrackOrder"},
    {"dc:date", EProperty::FileDate, "Files.DateCreated"},
    {"@id", EProperty::Present, nullptr},
    {"@parentID", EProperty::Present, nullptr},
    {"@refID", EProperty::Absent, nullptr},
};

// The class each file type is listed with, and the class of its listing.
struct SFileClass {
  int32_t type;
  const char* upnpClass;
  const char* kind;
};
constexpr SFileClass kFileClasses[] = {
    {10, "object.item.audioItem.musicTrack", "object.item.audioItem"},
    {11, "object.item.videoItem", "object.item.videoItem"},
    {12, "object.item.imageItem.photo", "object.item.imageItem"},
};

struct SComparison {
  ESearchOp op;
  const char* sign;
};
constexpr const char* kEscape = " ESCAPE '\\'";

constexpr SComparison kComparisons[] = {
    {ESearchOp::Equal, "="},  {ESearchOp::NotEqual, "<>"},   {ESearchOp::Less, "<"},
    {ESearchOp::LessEqual, "<="}, {ESearchOp::Greater, ">"}, {ESearchOp::GreaterEqual, ">="},
};

const char* ComparisonSign(ESearchOp op) {
  for (const SComparison& c : kComparisons)
    if (c.op == op) return c.sign;
  return nullptr;
}

const SProperty* FindProperty(const std::string& name) {
  for (const SProperty& p : kProperties)
    if (vxm::EqualsNoCase(p.name, name)) return &p;
  return nullptr;
}

// True when `upnpClass` is `base` or one of its subclasses.
bool DerivesFrom(std::string_view upnpClass, std::string_view base) {
  return vxm::EqualsNoCase(upnpClass, base) ||
         (vxm::StartsWithNoCase(upnpClass, base) && upnpClass[base.size()] == '.');
}

bool ClassMatches(const SFileClass& fileClass, const CSearchCriteria& test) {
  const std::string_view upnpClass = fileClass.upnpClass;
  const std::string& value = test.Value;
  switch (test.Op) {
    case ESearchOp::Equal: return vxm::EqualsNoCase(upnpClass, value);
    case ESearchOp::NotEqual: return !vxm::EqualsNoCase(upnpClass, value);
    case ESearchOp::DerivedFrom:
      // A subclass of the media kind (a movie, an audio book) is not told
      // apart in the library: the kind's files stand for it.
      return DerivesFrom(upnpClass, value) || DerivesFrom(value, fileClass.kind);
    case ESearchOp::Contains: return vxm::FindNoCase(upnpClass, value) != std::string_view::npos;
    case ESearchOp::DoesNotContain: return vxm::FindNoCase(upnpClass, value) == std::string_view::npos;
    case ESearchOp::StartsWith: return vxm::StartsWithNoCase(upnpClass, value);
    case ESearchOp::Exists: return test.Flag;
    default: return false;
  }
}

std::string ClassTest(const CSearchCriteria& test) {
  std::string types;
  for (const SFileClass& c : kFileClasses) {
    if (!ClassMatches(c, test)) continue;
    types += types.empty() ? "" : ",";
    types += std::to_string(c.type);
  }
  return types.empty() ? "0" : Join({"Files.Type IN (", types, ")"});
}

// The whole-day number (OLE date) of an ISO 8601 date "YYYY-MM-DD", with or
// without a time after it, which is not read.
bool DayNumber(std::string_view value, int64_t& day) {
  const std::string text = vxm::Trim(value);
  int year = 0, month = 0, date = 0;
  char tail = 0;
  const std::string head = text.substr(0, 10);
  if (head.size() != 10 || head[4] != '-' || head[7] != '-' ||
      std::sscanf(head.c_str(), "%4d-%2d-%2d%c", &year, &month, &date, &tail) != 3)
    return false;
  if (text.size() > 10 && text[10] != 'T' && text[10] != ' ') return false;
  vxm::COleDateTime midnight;
  midnight.year = year;
  midnight.month = month;
  midnight.day = date;
  double ole = 0;
  if (!vxm::DateTimeToOle(midnight, ole)) return false;
  day = static_cast<int64_t>(ole);
  return true;
}

// A LIKE pattern matching `value` literally, with '\' as the escape character.
std::string LikeLiteral(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

CSearchFilter::CSearchFilter(const CSearchCriteria& tree) { m_sql = Join({"(", Node(tree), ")"}); }

std::string CSearchFilter::Node(const CSearchCriteria& node) {
  if (node.Kind == CSearchCriteria::EKind::Test) return Test(node);
  const char* joiner = node.Kind == CSearchCriteria::EKind::And ? " AND " : " OR ";
  std::string sql = "(";
  for (size_t i = 0; i < node.Operands.size(); ++i) {
    if (i > 0) sql += joiner;
    sql += Node(*node.Operands[i]);
  }
  sql += ')';
  return sql;
}

std::string CSearchFilter::Test(const CSearchCriteria& test) {
  const SProperty* property = FindProperty(test.Property);
  const EProperty kind = property ? property->kind : EProperty::Absent;
  switch (kind) {
    case EProperty::Class: return ClassTest(test);
    case EProperty::FileText: return TextTest(property->sql, test);
    case EProperty::FileNumber: return NumberTest(property->sql, test);
    case EProperty::FileDate: return DateTest(property->sql, test);
    case EProperty::Metadata: return MetadataTest(property->sql, test);
    case EProperty::Present: return test.Op == ESearchOp::Exists && test.Flag ? "1" : "0";
    case EProperty::Absent: break;
  }
  return test.Op == ESearchOp::Exists && !test.Flag ? "1" : "0";
}

// Texts compare without ASCII case, as LIKE does.
std::string CSearchFilter::TextTest(const std::string& column, const CSearchCriteria& test) {
  if (const char* sign = ComparisonSign(test.Op))
    return Join({"lower(", column, ")", sign, "lower(", AddText(test.Value), ")"});
  switch (test.Op) {
    case ESearchOp::Contains:
      return Join({column, " LIKE ", AddText(Join({"%", LikeLiteral(test.Value), "%"})), kEscape});
    case ESearchOp::DoesNotContain:
      return Join({column, " NOT LIKE ", AddText(Join({"%", LikeLiteral(test.Value), "%"})), kEscape});
    case ESearchOp::StartsWith:
      return Join({column, " LIKE ", AddText(Join({LikeLiteral(test.Value), "%"})), kEscape});
    case ESearchOp::Exists: return Join({column, test.Flag ? " IS NOT NULL" : " IS NULL"});
    default: return "0";
  }
}

std::string CSearchFilter::NumberTest(const char* column, const CSearchCriteria& test) {
  const char* sign = ComparisonSign(test.Op);
  long long number = 0;
  if (test.Op == ESearchOp::Exists) return test.Flag ? "1" : "0";
  if (!sign || !vxm::ParseInt64(vxm::Trim(test.Value), number)) return "0";
  m_values.push_back({true, number, {}});
  return Join({column, sign, "?", std::to_string(kFirstParameter + m_values.size() - 1)});
}

// Dates compare by whole days, as the folder rules compare them; a file whose
// date is not known (0) has none.
std::string CSearchFilter::DateTest(const char* column, const CSearchCriteria& test) {
  const std::string known = Join({column, "<>0"});
  if (test.Op == ESearchOp::Exists) return test.Flag ? known : Join({"NOT ", known});
  const char* sign = ComparisonSign(test.Op);
  int64_t day = 0;
  if (!sign || !DayNumber(test.Value, day)) return "0";
  m_values.push_back({true, day, {}});
  return Join({"(", known, " AND CAST(", column, " AS INTEGER)", sign, "?",
               std::to_string(kFirstParameter + m_values.size() - 1), ")"});
}

// A file matches when one of its values of the kinds matches; the negative
// operators match files without such a value.
std::string CSearchFilter::MetadataTest(const char* kinds, const CSearchCriteria& test) {
  CSearchCriteria positive;
  positive.Property = "Metadata.Data";
  positive.Value = test.Value;
  positive.Op = test.Op;
  bool negate = false;
  std::string valueTest;
  switch (test.Op) {
    case ESearchOp::NotEqual: positive.Op = ESearchOp::Equal; negate = true; break;
    case ESearchOp::DoesNotContain: positive.Op = ESearchOp::Contains; negate = true; break;
    case ESearchOp::Exists: negate = !test.Flag; valueTest = "1"; break;
    case ESearchOp::DerivedFrom: return "0";
    default: break;
  }
  if (valueTest.empty()) valueTest = TextTest("Metadata.Data", positive);
  return Join({negate ? "Files.ID NOT IN" : "Files.ID IN",
               " (SELECT MetadataToFiles.FileID FROM Metadata JOIN MetadataToFiles ON "
               "MetadataToFiles.DataID=Metadata.ID WHERE Metadata.DataType IN (",
               kinds, ") AND ", valueTest, ")"});
}

std::string CSearchFilter::AddText(std::string text) {
  m_values.push_back({false, 0, std::move(text)});
  return Join({"?", std::to_string(kFirstParameter + m_values.size() - 1)});
}
