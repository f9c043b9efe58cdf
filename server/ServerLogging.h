#pragma once
// The server program's logging: the off, normal and verbose configuration
// texts (one log file pair per program start in the Logs folder), the banner
// and the closing lines. Main thread, before any worker starts.
#include <string>

class CServerLogging {
public:
  // The configuration text; the folder ends in '/', `startTime` is "%Y-%m-%d-%H-%M-%S".
  static std::string Text(bool logging, bool verbose, const std::string& logsFolder, const std::string& startTime);
  // The local time now in the log files' form.
  static std::string StartTime();
  // Enables or disables the log manager and configures it with Text(...).
  static void Configure(bool logging, bool verbose, const std::string& logsFolder);
  static void Banner(const std::string& programPath);
  static void Closing();
};

// Writes "<name> failed w/err 0x%08lx" as an error to the system log (the
// service's event log); failures to write are ignored.
void SvcReportEvent(const char* name, unsigned long code);
