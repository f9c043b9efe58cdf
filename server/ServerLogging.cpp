/*
 * Binds the shared CProgramLogging to the server by adding its log file names, function name and
 * banner title. Text and Configure pass the same kFiles, so the text and the applied configuration
 * name the same files; Banner and Closing share kFunction.
 */
#include "server/ServerLogging.h"

#include "core/db/ProgramLogging.h"

namespace {

constexpr const char* kFunction = "wmain";
constexpr const SLogFileNames& kFiles = kServerLogFiles;

}  // namespace

std::string CServerLogging::Text(bool logging, bool verbose, const std::string& logsFolder,
                                 const std::string& startTime) {
  return CProgramLogging::Text(logging, verbose, logsFolder, startTime, kFiles);
}

std::string CServerLogging::StartTime() { return CProgramLogging::StartTime(); }

void CServerLogging::Configure(bool logging, bool verbose, const std::string& logsFolder) {
  CProgramLogging::Configure(logging, verbose, logsFolder, kFiles);
}

void CServerLogging::Banner(const std::string& programPath) {
  CProgramLogging::Banner(kFunction, "=============== Vexmira Media Server ================", programPath);
}

void CServerLogging::Closing() { CProgramLogging::Closing(kFunction); }
