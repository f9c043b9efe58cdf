#pragma once
// The kit's log manager: named loggers, levels 700 (fatal) .. 100 (finest),
// console, file and capture handlers, configured by a property-list text
// ("plist:name=value;..."). A record whose level is off costs one relaxed
// atomic load: the macros test the level before formatting anything.
#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum ELogLevel : int {
  LOG_FATAL = 700,
  LOG_SEVERE = 600,
  LOG_WARNING = 500,
  LOG_INFO = 400,
  LOG_FINE = 300,
  LOG_FINER = 200,
  LOG_FINEST = 100,
  LOG_ALL = 0,
  LOG_OFF = 32767,
};

struct CLogRecord {
  std::string logger;     // logger name, "VXMM", "Transcoder", ...
  int level = 0;
  std::string file;       // source file as given by __FILE__
  int line = 0;
  std::string function;   // "Class::Method" or "function"
  std::string message;    // formatted text
  long long timestamp_ms = 0;  // wall clock, milliseconds since the epoch
  long thread_id = 0;          // kernel thread id (gettid)
};

// Receives records. Called with the manager's handler lock held, so handlers
// never see two records at once; a handler must not log itself.
class CLogHandler {
public:
  virtual ~CLogHandler() = default;
  virtual void Log(const CLogRecord& record) = 0;
};

// Keeps records in memory for tests.
class CLogCaptureHandler : public CLogHandler {
public:
  void Log(const CLogRecord& record) override;
  std::vector<CLogRecord> Records() const;
  // True when some record's message contains `text` (optionally at `level`).
  bool Contains(const std::string& text, int level = -1) const;
  void Clear();

private:
  mutable std::mutex m_lock;
  std::vector<CLogRecord> m_records;
};

class CLogger {
public:
  explicit CLogger(std::string name) : m_name(std::move(name)) {}
  const std::string& Name() const { return m_name; }
  bool IsEnabled(int level) const { return level >= m_level.load(std::memory_order_relaxed); }
  int Level() const { return m_level.load(std::memory_order_relaxed); }
  void SetLevel(int level) { m_level.store(level, std::memory_order_relaxed); }

  // `function` is __PRETTY_FUNCTION__ (reduced to "Class::Method" here) or a plain name.
  void Log(int level, const char* file, int line, const char* function, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  void LogV(int level, const char* file, int line, const char* function, const char* format, va_list args);

private:
  std::string m_name;
  std::atomic<int> m_level{LOG_WARNING};
};

class CLogManager {
public:
  // The process-wide manager. Never destroyed, so loggers outlive static destructors.
  static CLogManager& Instance();

  // The named logger, created on first use; the reference stays valid for the process.
  CLogger& GetLogger(const std::string& name);
  static CLogger& VXMM();
  static CLogger& Transcoder();
  static CLogger& Platinum();
  static CLogger& Neptune();

  // Applies a "plist:" configuration. When NEPTUNE_LOG_CONFIG is set, its text is
  // used instead of `config`. Returns false for a text that is not a plist.
  bool Configure(const std::string& config);
  bool IsConfigured() const;
  // Turns every logger off (levels OFF, file handlers closed) or back to the last configuration.
  void SetEnabled(bool enabled);
  // Back to the unconfigured state: everything at WARNING to the console. For tests;
  // handlers added with AddHandler stay.
  void Reset();

  // Extra handlers that receive every record any logger emits (tests' capture).
  void AddHandler(std::shared_ptr<CLogHandler> handler);
  void RemoveHandler(const std::shared_ptr<CLogHandler>& handler);

  // Delivers a record to the handlers configured for its logger.
  void Dispatch(const CLogRecord& record);

private:
  CLogManager();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Formats with the filter bits of a handler (1 no source, 2 no timestamp,
// 4 no function, 8 no logger name, 16 no source path, 32 no thread id):
// "2024-05-01 12:00:00.123 [4711] VXMM INFO src/Foo.cpp:12 CFoo::Bar: text".
std::string FormatLogRecord(const CLogRecord& record, int filter);
// "Class::Method" (or "function") out of a __PRETTY_FUNCTION__ text.
std::string LogFunctionName(const char* pretty_function);
// "FATAL" .. "FINEST", "ALL", "OFF"; other values as their number.
std::string LogLevelName(int level);
// A level name (any case) or a number; false for anything else.
bool ParseLogLevel(const std::string& text, int& level);

#define VXM_LOG_AT(logger, level, ...)                                                   \
  do {                                                                                   \
    CLogger& vxm_logger_ = (logger);                                                     \
    if (vxm_logger_.IsEnabled(level))                                                    \
      vxm_logger_.Log((level), __FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__);    \
  } while (0)

// Records of the program's own code.
#define LOG_VXMM(level, ...) VXM_LOG_AT(CLogManager::VXMM(), level, __VA_ARGS__)
// Transcoding and child-process output.
#define LOG_TRANSCODER(level, ...) VXM_LOG_AT(CLogManager::Transcoder(), level, __VA_ARGS__)
// The kit's own records.
#define LOG_PLATINUM(level, ...) VXM_LOG_AT(CLogManager::Platinum(), level, __VA_ARGS__)
#define LOG_NEPTUNE(level, ...) VXM_LOG_AT(CLogManager::Neptune(), level, __VA_ARGS__)
