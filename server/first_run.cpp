// VexmiraMediaFirstRun: gives a new library its first folders (scripts/run.sh).
// Arguments: [--music DIR] [--videos DIR] [--pictures DIR] [DIR...]; nothing
// changes when the library already has disk folders.
#include <cstdio>
#include <string>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "server/FirstRunFolders.h"

int main(int argc, char** argv) {
  static constexpr struct {
    const char* option;
    int type;
  } kKinds[] = {{"--videos", 11}, {"--music", 10}, {"--pictures", 12}};
  std::vector<CFirstRunFolders::SFolder> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    int type = 0;
    for (const auto& kind : kKinds) {
      if (arg == kind.option && i + 1 < argc)
        type = kind.type;
    }
    folders.push_back({type ? argv[++i] : arg, type});
  }
  CDBConfig* config = CDBConfig::GetDB(true, true);
  CDB* db = CDB::GetDB(true);
  if (!config || !config->IsOpen() || !db || !db->IsOpen()) {
    std::fprintf(stderr, "Cannot open the library in %s\n", CDBConfig::GetDBPath().c_str());
    return 1;
  }
  if (CFirstRunFolders::IsNewLibrary(*db)) {
    const int added = CFirstRunFolders::Add(*db, folders);
    std::printf("Added %d folder(s) to the new library\n", added);
  }
  CDB::CloseDB(true);
  CDBConfig::CloseDB(true);
  return 0;
}
