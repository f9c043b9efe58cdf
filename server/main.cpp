// VexmiraMediaServer: a command word, the service run (no word, or a word it
// does not know) or the console run ("foreground").
#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"
#include "platform/Folders.h"
#include "platform/HeapMemory.h"
#include "server/CommandWords.h"
#include "server/ServerLogging.h"
#include "server/ServiceRun.h"

namespace {

constexpr int kExitNoConfig = 5;

constexpr int kExitStartFailed = 4;
constexpr int kExitNoHandler = 6;
// Heap arenas for the whole process: one a core, at least four (the C
// library's default is eight a core). Fewer serialise concurrent requests.
int HeapArenas() { return std::max(4, static_cast<int>(std::thread::hardware_concurrency())); }
// Free heap an arena keeps at its top, and the size from which a block is mapped on its own.
constexpr size_t kHeapThresholdBytes = 256 * 1024;

int RunServer(const std::vector<std::string>& args) {
  if (!std::getenv("MALLOC_ARENA_MAX")) vxm::LimitHeapArenas(HeapArenas());
  if (!std::getenv("MALLOC_TRIM_THRESHOLD_") && !std::getenv("MALLOC_MMAP_THRESHOLD_") &&
      !std::getenv("MALLOC_TOP_PAD_"))
    vxm::FixHeapThresholds(kHeapThresholdBytes);
  CDBFuncs::SetDefaultLocale();
  const std::string programPath = vxm::ProgramPath();
  const std::string logs = CDBFuncs::GetLogsPath();
  CDBConfig* config = CDBConfig::GetDB(true, false);
  if (!config || !config->IsOpen()) {
    SvcReportEvent("_tmain", kExitNoConfig);
    return kExitNoConfig;
  }
  const bool expanded = CCommandWords::IsExpandedLog(args);
  const bool logging = config->GetLogging() || expanded;
  CDBConfig::CloseDB(false);
  CServerLogging::Configure(logging, expanded, logs);
  CServerLogging::Banner(programPath);
  CDBConfig::GetDB(true, true);  // migrates an older configuration file before any worker starts
  CLogger& log = CLogManager::VXMM();
  if (args.size() > 1 && log.IsEnabled(LOG_INFO))
    log.Log(LOG_INFO, __FILE__, __LINE__, "wmain", "Running with command line parameter: %s", args[1].c_str());
  const bool foreground = CCommandWords::IsForeground(args);
  const int result = CServiceRun::Run(!foreground);
  // A console run that failed ends at once.
  if (!foreground || (result != kExitStartFailed && result != kExitNoHandler)) CServerLogging::Closing();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (const std::optional<int> code = CCommandWords::Run(args)) return *code;
  return RunServer(args);
}
