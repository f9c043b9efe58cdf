// VexmiraMediaRunStatus PID: beside the console server of that process id
// (scripts/run.sh), prints the addresses the server answers on once it takes
// connections, then each library folder's file count as it changes, until
// the server has ended.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "kit/LogManager.h"
#include "server/RunStatus.h"

namespace {

using Clock = std::chrono::steady_clock;

// Gone, or a zombie its parent has not reaped yet.
bool Running(pid_t pid) {
  if (kill(pid, 0) != 0)
    return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'Z';
}

void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Waits until every endpoint takes connections; false when the server ended
// or did not get there within two minutes.
bool WaitUntilReady(pid_t server, const std::vector<CRunStatus::SEndpoint>& endpoints) {
  const auto end = Clock::now() + std::chrono::minutes(2);
  for (const auto& endpoint : endpoints) {
    while (!CRunStatus::Accepts(endpoint, 500)) {
      if (!Running(server) || Clock::now() > end)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }
  return Running(server);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "Usage: %s SERVER_PID\n", argv[0]);
    return 2;
  }
  const pid_t server = static_cast<pid_t>(std::atoi(argv[1]));
  CLogManager::Instance().Configure("plist:.level=OFF");
  const std::vector<CRunStatus::SEndpoint> endpoints = CRunStatus::Endpoints();
  CDBConfig::CloseDB(true);
  if (!WaitUntilReady(server, endpoints))
    return 0;
  for (const std::string& line : CRunStatus::ReadyLines(endpoints)) Print(line);
  std::map<int64_t, int64_t> shown;
  while (Running(server)) {
    if (CDB* db = CDB::GetDB(true); db && db->IsOpen()) {
      for (const auto& folder : CRunStatus::FolderCounts(*db)) {
        const auto known = shown.find(folder.id);
        if (known != shown.end() && known->second == folder.files)
          continue;
        shown[folder.id] = folder.files;
        Print("Library: " + folder.place + " (" + folder.path + "): " + std::to_string(folder.files) +
              (folder.files == 1 ? " file" : " files"));
      }
      CDB::CloseDB(true);
    }
    for (int i = 0; i < 8 && Running(server); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return 0;
}
