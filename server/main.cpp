// VexmiraMediaServer: the console run ("foreground"). The server runs until
// SIGTERM or SIGINT; a resume from sleep re-announces its devices.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "common/StringUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"
#include "server/ResumeDetector.h"
#include "server/VexmiraMediaServer.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitStartFailed = 4;

std::string StartTime() {
  char text[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(text, sizeof text, "%Y-%m-%d-%H-%M-%S", &local);
  return text;
}

// Normal or verbose levels, to the console and one log file per start.
std::string LogConfiguration(bool verbose) {
  const std::string logs = CDBFuncs::GetLogsPath();
  const std::string start = StartTime();
  const std::string levels =
      verbose ? ".level=ALL;VXMM.level=ALL;Transcoder.level=FINEST;platinum.level=ALL;neptune.level=ALL;"
              : ".level=WARNING;VXMM.level=FINE;Transcoder.level=FINEST;platinum.level=INFO;neptune.level=WARNING;";
  return "plist:" + levels + ".handlers=ConsoleHandler,FileHandler;.FileHandler.filename=" + logs +
         "VexmiraMediaServerLog_" + start + ".txt;Transcoder.handlers=FileHandler;Transcoder.FileHandler.filename=" +
         logs + "VexmiraMediaServerTranscoder_" + start + ".txt;";
}

bool ConfigureLogging(bool expanded) {
  CDBConfig* config = CDBConfig::GetDB(true, true);
  if (!config || !config->IsOpen()) {
    std::fprintf(stderr, "Cannot open the configuration database in %s\n", CDBConfig::GetDBPath().c_str());
    return false;
  }
  const bool verbose = expanded || config->GetLogging();
  CLogManager::Instance().Configure(LogConfiguration(verbose));
  LOG_VXMM(LOG_SEVERE, "Vexmira Media Server %s", CDBFuncs::GetFileVersion().c_str());
  return true;
}

// Waits for SIGTERM or SIGINT (blocked in every thread), re-announcing after a resume.
void WaitForStop(const sigset_t& stopSignals, CVexmiraMediaServer& server) {
  CResumeDetector resume;
  const timespec period{2, 0};
  for (;;) {
    const int signal = sigtimedwait(&stopSignals, nullptr, &period);
    if (signal == SIGTERM || signal == SIGINT) {
      LOG_VXMM(LOG_SEVERE, "Stopping on signal %d", signal);
      return;
    }
    if (resume.Resumed()) {
      LOG_VXMM(LOG_INFO, "Resumed from sleep");
      server.ResendAdvertisements();
    }
  }
}

int RunForeground(bool expanded) {
  // Blocked before any thread starts, so that every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  if (!ConfigureLogging(expanded))
    return kExitStartFailed;
  CVexmiraMediaServer server;
  if (!server.Start()) {
    LOG_VXMM(LOG_FATAL, "The server did not start");
    return kExitStartFailed;
  }
  for (const std::string& url : server.DescriptionUrls()) LOG_VXMM(LOG_SEVERE, "Serving %s", url.c_str());
  WaitForStop(stopSignals, server);
  server.Stop();
  LOG_VXMM(LOG_SEVERE, "Stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string word = argc > 1 ? argv[1] : "";
  const bool expanded = argc > 2 && vxm::EqualsNoCase(argv[2], "expandedlog");
  if (vxm::EqualsNoCase(word, "foreground"))
    return RunForeground(expanded);
  std::fprintf(stderr, "usage: %s foreground [expandedlog]\n", argc > 0 ? argv[0] : "VexmiraMediaServer");
  return kExitUsage;
}
