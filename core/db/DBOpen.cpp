// Opening a main-database connection.
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/NaturalSort.h"
#include "core/info/FFmpegHelper.h"
#include "kit/LogManager.h"

namespace {

// Set by the first successful open in the process; used under the main lock only.
// While clear, every open repeats the first-open work and checks an existing file.
bool g_mainOpened = false;

}  // namespace

void CDB::ResetForTest() {
  g_mainOpened = false;
  for (auto& entry : CDBFuncs::DefaultFolderTable()) entry.reset();
}

bool CDB::OpenDatabase(const std::string& folder) {
  ClearError();
  const std::string path = folder + kFileName;
  if (!g_mainOpened) {
    CDBFuncs::InitDefaultFolders();
    FirstOpen(folder, path);
  }
  m_bExisted = FileExists(path);
  // A new file is built aside and moved into place whole, so a failed creation
  // leaves no file behind.
  if (!m_bExisted && !CreateFile(path, [this] { return CreateDatabase(); })) {
    LOG_VXMM(LOG_SEVERE, "Unable to create tables!");
    return false;
  }
  if (const int rc = OpenFile(path, false); rc != SQLITE_OK) {
    LOG_VXMM(LOG_SEVERE, "Unable to open DB (%d): %s", rc, path.c_str());
    return false;
  }
  if (m_bExisted && !g_mainOpened && !CheckVersion()) {
    LOG_VXMM(LOG_SEVERE, "Unable to update database!");
    return Fail("Unable to update database!");
  }
  // FFmpeg loads on first use when its files are there: the load maps some
  // hundred libraries (half a second, some 40 MB) that a server at rest never
  // needs. When a file is not found, the load decides now.
  if (!FFmpeg()->LibrariesFound() && !FFmpeg()->Initialize()) {
    LOG_VXMM(LOG_SEVERE, "Unable to initialize FFmpeg libraries or functions!");
    return Fail("Unable to initialize FFmpeg libraries or functions!");
  }
  if (RegisterNaturalSort(Handle()) != SQLITE_OK) {
    LOG_VXMM(LOG_SEVERE, "Unable to create sorting collation!");
    return Fail("Unable to create sorting collation!");
  }
  g_mainOpened = true;
  return true;
}
