#pragma once
// Logging of both programs: the off, normal and verbose configuration texts
// (one log file pair per program start in the Logs folder), the banner and
// the closing lines. Main thread, before any worker starts.
#include <string>

// The two log files of a program: the loggers VXMM, platinum and neptune
// share `log`, Transcoder writes `transcoder`; each name is followed by the
// start time and ".txt".
struct SLogFileNames {
  const char* log;
  const char* transcoder;
};

// The server program's two log files.
inline constexpr SLogFileNames kServerLogFiles{"VexmiraMediaServerLog_", "VexmiraMediaServerTranscoder_"};

class CProgramLogging {
public:
  // The configuration text; the folder ends in '/', `startTime` is "%Y-%m-%d-%H-%M-%S".
  static std::string Text(bool logging, bool verbose, const std::string& logsFolder, const std::string& startTime,
                          const SLogFileNames& files);
  // The local time now in the log files' form.
  static std::string StartTime();
  // Enables or disables the log manager and configures it with Text(...).
  static void Configure(bool logging, bool verbose, const std::string& logsFolder, const SLogFileNames& files);
  // The four banner lines at level 400, from `function`: `title`, the web
  // line, a rule and the version with the program path.
  static void Banner(const char* function, const char* title, const std::string& programPath);
  static void Closing(const char* function);
};
