// libFuzzer target: search criteria come from the network. Parsing any bytes
// must end within its limits; the SQL condition built from a parsed tree must
// hold only words of the fixed tables (no quote, comment or statement break
// from the input), number its parameters as it lists its values, and prepare
// and run on a library-shaped database.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/library/SearchCriteriaParser.h"
#include "core/library/SearchFilter.h"
#include "core/library/SearchListing.h"

namespace {

sqlite3* Library() {
  static sqlite3* db = [] {
    sqlite3* handle = nullptr;
    sqlite3_open(":memory:", &handle);
    sqlite3_exec(handle,
                 "CREATE TABLE Files (ID INTEGER PRIMARY KEY,Type INTEGER,Title,TrackOrder INTEGER,Parental INTEGER);"
                 "CREATE TABLE Metadata (ID INTEGER PRIMARY KEY,DataType INTEGER,Data);"
                 "CREATE TABLE MetadataToFiles (DataID INTEGER,FileID INTEGER);"
                 "INSERT INTO Files VALUES(1,10,'It''s 100%',3,0),(2,11,NULL,0,NULL);"
                 "INSERT INTO Metadata VALUES(1,4,'A_b'),(2,3,'Rock');"
                 "INSERT INTO MetadataToFiles VALUES(1,1),(2,1),(2,2);",
                 nullptr, nullptr, nullptr);
    return handle;
  }();
  return db;
}

void CheckCondition(const CSearchFilter& filter) {
  std::string sql = filter.Condition();
  // The one literal the tables write.
  for (size_t at; (at = sql.find(" ESCAPE '\\'")) != std::string::npos;) sql.erase(at, 11);
  if (sql.find_first_of("'\";") != std::string::npos || sql.find("--") != std::string::npos ||
      sql.find("/*") != std::string::npos)
    abort();
  // Each value is referenced once, as the next parameter number.
  size_t references = 0;
  for (char c : sql) references += c == '?';
  if (references != filter.Values().size()) abort();

  sqlite3_stmt* st = nullptr;
  const std::string query = "SELECT ID FROM Files WHERE Files.Type=10 AND " + filter.Condition();
  if (sqlite3_prepare_v2(Library(), query.c_str(), -1, &st, nullptr) != SQLITE_OK) abort();
  for (size_t i = 0; i < filter.Values().size(); ++i) {
    const auto& value = filter.Values()[i];
    const int index = CSearchFilter::kFirstParameter + static_cast<int>(i);
    if (value.number)
      sqlite3_bind_int64(st, index, value.integer);
    else
      sqlite3_bind_text(st, index, value.text.data(), static_cast<int>(value.text.size()), SQLITE_STATIC);
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  switch (CSearchListing::ClassIndex(text)) {
    case 0: case 4: case 8: case 17: case 19: break;
    default: abort();
  }
  bool all = false;
  auto tree = CSearchCriteriaParser::Parse(text, all);
  if (all && tree) abort();
  if (tree) CheckCondition(CSearchFilter(*tree));
  return 0;
}
