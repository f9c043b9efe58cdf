#include "core/db/ProgramLogging.h"

#include <cstdio>
#include <ctime>
#include <iterator>

#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"

namespace {

constexpr const char* kLoggers[] = {"VXMM", "Transcoder", "platinum", "neptune"};
constexpr const char* kVerboseLevels[] = {"ALL", "FINEST", "ALL", "ALL"};
constexpr const char* kNormalLevels[] = {"FINE", "FINEST", "INFO", "WARNING"};
constexpr const char kOffText[] = "plist:.level=OFF;.handlers=ConsoleHandler;.ConsoleHandler.filter=25;";
constexpr const char kRule[] = "======================================================";

void Add(std::string& text, const std::string& name, const std::string& value) {
  text += name + "=" + value + ";";
}

}  // namespace

std::string CProgramLogging::Text(bool logging, bool verbose, const std::string& logsFolder,
                                  const std::string& startTime, const SLogFileNames& files) {
  if (!logging) return kOffText;
  const char* fileNames[] = {files.log, files.transcoder, files.log, files.log};
  std::string text = "plist:";
  Add(text, ".level", verbose ? "ALL" : "WARNING");
  for (size_t i = 0; i < std::size(kLoggers); ++i)
    Add(text, std::string(kLoggers[i]) + ".level", verbose ? kVerboseLevels[i] : kNormalLevels[i]);
  Add(text, ".handlers", "ConsoleHandler");
  for (const char* logger : kLoggers) Add(text, std::string(logger) + ".handlers", "FileHandler");
  Add(text, ".FileHandler.flush", "1");
  for (const char* logger : kLoggers) Add(text, std::string(logger) + ".FileHandler.flush", "1");
  for (size_t i = 0; i < std::size(kLoggers); ++i)
    Add(text, std::string(kLoggers[i]) + ".FileHandler.filename", logsFolder + fileNames[i] + startTime + ".txt");
  Add(text, ".FileHandler.filter", "25");
  for (const char* logger : kLoggers) Add(text, std::string(logger) + ".FileHandler.filter", "25");
  Add(text, ".ConsoleHandler.filter", "25");
  return text;
}

std::string CProgramLogging::StartTime() {
  char text[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(text, sizeof text, "%Y-%m-%d-%H-%M-%S", &local);
  return text;
}

void CProgramLogging::Configure(bool logging, bool verbose, const std::string& logsFolder,
                                const SLogFileNames& files) {
  CLogManager& manager = CLogManager::Instance();
  manager.SetEnabled(logging);
  // Our kit takes the text even after loggers were handed out (NEPTUNE_LOG_CONFIG still wins).
  manager.Configure(Text(logging, verbose, logsFolder, StartTime(), files));
}

void CProgramLogging::Banner(const char* function, const char* title, const std::string& programPath) {
  CLogger& log = CLogManager::VXMM();
  if (!log.IsEnabled(LOG_INFO)) return;
  log.Log(LOG_INFO, __FILE__, __LINE__, function, "%s", title);
  log.Log(LOG_INFO, __FILE__, __LINE__, function, "============== www.vexmira.example ===============");
  log.Log(LOG_INFO, __FILE__, __LINE__, function, "%s", kRule);
  log.Log(LOG_INFO, __FILE__, __LINE__, function, "Version: %s, %s %s", CDBFuncs::GetFileVersion().c_str(),
          programPath.c_str(), " (64 bits)");
}

void CProgramLogging::Closing(const char* function) {
  CLogger& log = CLogManager::VXMM();
  if (!log.IsEnabled(LOG_INFO)) return;
  log.Log(LOG_INFO, __FILE__, __LINE__, function, "%s", kRule);
  log.Log(LOG_INFO, __FILE__, __LINE__, function, "======================== End =========================");
  log.Log(LOG_INFO, __FILE__, __LINE__, function, "%s", kRule);
}
