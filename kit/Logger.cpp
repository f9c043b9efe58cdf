#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "kit/LogManager.h"

namespace {

long CurrentThreadId() {
  thread_local const long tid = static_cast<long>(syscall(SYS_gettid));
  return tid;
}

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string FormatMessage(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int size = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (size < 0) return {};
  if (static_cast<size_t>(size) < sizeof small) return std::string(small, size);
  std::string text(static_cast<size_t>(size), '\0');
  vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace

void CLogger::Log(int level, const char* file, int line, const char* function, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(level, file, line, function, format, args);
  va_end(args);
}

void CLogger::LogV(int level, const char* file, int line, const char* function, const char* format,
                   va_list args) {
  if (!IsEnabled(level) || !format) return;
  CLogRecord record;
  record.logger = m_name;
  record.level = level;
  record.file = file ? file : "";
  record.line = line;
  record.function = LogFunctionName(function);
  record.message = FormatMessage(format, args);
  record.timestamp_ms = NowMs();
  record.thread_id = CurrentThreadId();
  CLogManager::Instance().Dispatch(record);
}
