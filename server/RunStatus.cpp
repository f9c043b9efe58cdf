/*
 * Supplies a console run with endpoint lists, connection tests, folder counts and the text that
 * announces the server. Endpoint work is passed on to CServerEndpoints with the server's default
 * port. The methods share no state, so FolderCounts queries the database afresh and each call
 * shows the counts of that moment.
 */
#include "server/RunStatus.h"

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBStatement.h"
#include "server/VexmiraMediaServer.h"

namespace {

// Every file linked below each top-level disk folder (its walked subfolders included).
constexpr const char* kFolderCounts =
    "WITH RECURSIVE Tree(Top, ID) AS ("
    " SELECT ID, ID FROM Folders WHERE Type=32 AND Subtype=4"
    " UNION SELECT Tree.Top, Folders.ID FROM Folders JOIN Tree ON Folders.ParentID=Tree.ID WHERE Folders.Type=32)"
    " SELECT Top.ID, Root.Title, Top.Title, Top.Path,"
    " (SELECT COUNT(DISTINCT FileID) FROM FilesToFolders WHERE FolderID IN (SELECT ID FROM Tree WHERE Tree.Top=Top.ID))"
    " FROM Folders AS Top LEFT JOIN Folders AS Root ON Root.ID=Top.ParentID"
    " WHERE Top.Type=32 AND Top.Subtype=4 ORDER BY Top.ID";

}  // namespace

std::vector<CRunStatus::SEndpoint> CRunStatus::Endpoints() {
  return CServerEndpoints::Endpoints(CDBConfig::GetDB(true, false), CVexmiraMediaServer::kDefaultPort);
}

bool CRunStatus::Accepts(const SEndpoint& endpoint, int timeoutMs) { return CServerEndpoints::Accepts(endpoint, timeoutMs); }

// One query does the counting: the recursive Tree pairs every top folder with itself and its
// subfolders. UNION drops repeated pairs, so a loop in the parent links still ends, and
// COUNT(DISTINCT FileID) counts a file linked into two subfolders once.
std::vector<CRunStatus::SFolderCount> CRunStatus::FolderCounts(CDB& db) {
  std::vector<SFolderCount> counts;
  CDBStatement st(db.Handle(), kFolderCounts);
  // Any result other than 100 ends the list.
  while (st.Step() == 100)
    counts.push_back({st.ColumnInt64(0), st.ColumnText(1) + "/" + st.ColumnText(2), st.ColumnText(3),
                      st.ColumnInt64(4)});
  return counts;
}

std::vector<std::string> CRunStatus::ReadyLines(const std::vector<SEndpoint>& endpoints) {
  std::vector<std::string> lines;
  if (endpoints.empty()) {
    lines.push_back("The server is running, but this machine has no network address to serve on.");
  } else {
    lines.push_back("The server is ready. Devices on the network find it at:");
    for (const SEndpoint& e : endpoints) {
      const std::string base = "http://" + e.address + ":" + std::to_string(e.port);
      lines.push_back("  " + base + "/DeviceDescription.xml   (web pages: " + base + "/html/)");
    }
  }
  lines.push_back("Ctrl+C stops the server.");
  return lines;
}
