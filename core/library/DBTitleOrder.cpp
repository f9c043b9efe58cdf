#include "core/library/DBTitleOrder.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/db/DBStatement.h"
#include "core/db/NaturalSort.h"

namespace {

struct SKey {
  int64_t id;
  bool null;        // a NULL title sorts before every text
  std::string key;  // lower(SortTitle): ASCII letters folded, as SQLite's lower()
};

bool Before(const SKey& a, const SKey& b) {
  if (a.null != b.null) return a.null;
  if (!a.null) {
    const int order = NaturalCompare(std::string_view(a.key), std::string_view(b.key));
    if (order != 0) return order < 0;
  }
  return a.id < b.id;
}

SKey ReadKey(const CDBStatement& row) {
  SKey key{row.ColumnInt64(0), row.ColumnIsNull(1), {}};
  if (key.null) return key;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row.Get(), 1));
  key.key.assign(text ? text : "");  // the collation reads up to a NUL byte
  for (char& c : key.key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

bool CDBTitleOrder::SelectPage(CDBStatement& keys, int64_t start, int64_t count, std::vector<int64_t>& ids) {
  std::vector<SKey> rows;
  int rc;
  while ((rc = keys.Step()) == SQLITE_ROW) rows.push_back(ReadKey(keys));
  if (rc != SQLITE_DONE) return false;
  const auto size = static_cast<int64_t>(rows.size());
  if (start < 0 || start >= size) return true;
  const int64_t end = count < 0 ? size : std::min(size, start + count);
  std::nth_element(rows.begin(), rows.begin() + start, rows.end(), Before);
  std::partial_sort(rows.begin() + start, rows.begin() + end, rows.end(), Before);
  for (int64_t i = start; i < end; ++i) ids.push_back(rows[static_cast<size_t>(i)].id);
  return true;
}
