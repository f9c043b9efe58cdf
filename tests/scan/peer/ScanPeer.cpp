// The other program of the scanning tests, run as a child process:
//   send <socket> <index>          one datagram; exit 0 sent, 1 nobody listening, 2 failed
//   trigger <index>...             CThreadWatchMutex::TriggerMutex for each index
//   watch <side> <seconds>         a watcher of side 0/1: "ready", then one line per index; exit 3 when it cannot start
//   folders <count>                a server folder queue given `count` created-folder reports at once
//   queue <side> <seconds>         a file queue of side 0/1 until no row waits; prints "processed <path>" lines
// Data and runtime folders come from the environment (XDG_DATA_HOME, XDG_RUNTIME_DIR).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/SQLiteSetup.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadProcessFolders.h"
#include "core/scan/ThreadWatchMutex.h"
#include "kit/LogManager.h"
#include "platform/ChangeEventSocket.h"

namespace {

int Send(char** argv) {
  switch (CChangeEventSocket::Send(argv[2], std::atoi(argv[3]))) {
    case CChangeEventSocket::kSent: return 0;
    case CChangeEventSocket::kNoReceiver: return 1;
    default: return 2;
  }
}

int Watch(int side, int seconds) {
  auto print = [](int index) {
    std::printf("%d\n", index);
    std::fflush(stdout);
  };
  std::unique_ptr<CThreadWatchMutex> watcher =
      side == 1 ? std::make_unique<CThreadWatchMutex>(print)
                : std::make_unique<CThreadWatchMutex>(nullptr, nullptr, print);
  if (watcher->Start() != 0) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  CThreadWatchMutex::TriggerMutex(0);
  watcher->Wait(30000);
  return 0;
}

int Folders(int count) {
  CThreadProcessFolders queue(true, nullptr);
  for (int i = 1; i <= count; ++i) queue.AddFolder(100 + i, "Folder " + std::to_string(i), 7, 1);
  if (queue.Start() != 0) return 2;
  return 0;  // the destructor's last pass writes and signals
}

int Queue(bool server, int seconds) {
  auto log = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().Configure("plist:.handlers=;.level=OFF;VXMM.level=INFO");
  CLogManager::Instance().AddHandler(log);
  CDBHelper* helper = CDBHelper::GetDB(server);
  if (!helper || !helper->IsOpen()) return 2;
  {
    CThreadProcessFiles queue(server, nullptr, nullptr);
    if (queue.Start() != 0) return 2;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && helper->GetUnprocessedItemsCount() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string prefix = "Starting to process file: ";
  for (const CLogRecord& record : log->Records())
    if (record.message.rfind(prefix, 0) == 0) std::printf("processed %s\n", record.message.c_str() + prefix.size());
  CLogManager::Instance().RemoveHandler(log);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const std::string mode = argv[1];
  CSQLiteSetup::Initialize();
  if (mode == "send" && argc == 4) return Send(argv);
  if (mode == "trigger") {
    for (int i = 2; i < argc; ++i) CThreadWatchMutex::TriggerMutex(std::atoi(argv[i]));
    return 0;
  }
  if (mode == "watch" && argc == 4) return Watch(std::atoi(argv[2]), std::atoi(argv[3]));
  if (mode == "folders" && argc == 3) return Folders(std::atoi(argv[2]));
  if (mode == "queue" && argc == 4) return Queue(std::atoi(argv[2]) == 1, std::atoi(argv[3]));
  return 64;
}
