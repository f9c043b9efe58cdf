// The library totals of the status page, from the single Totals row that the
// main database's triggers keep.
#include <chrono>

#include "core/db/DB.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"

void CDB::GetTotals(int32_t& videos, int32_t& photos, int32_t& music, int32_t& folders, int64_t& duration,
                    int64_t& size) {
  const auto start = std::chrono::steady_clock::now();
  CDBStatement st(Handle(), "SELECT * FROM Totals LIMIT 1");
  if (st.Step() == SQLITE_ROW) {
    videos = st.ColumnInt(0);
    music = st.ColumnInt(1);
    photos = st.ColumnInt(2);
    folders = st.ColumnInt(3) - 1;  // without the root
    duration = st.ColumnInt64(4);
    size = st.ColumnInt64(5);
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (ms > 0) LOG_VXMM(LOG_FINEST, "GetTotals took: %ld ms", static_cast<long>(ms));
}
