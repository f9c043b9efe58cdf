// Record formatting, function-name reduction and level names.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "kit/LogManager.h"

namespace {

struct LevelName {
  int level;
  const char* name;
};

constexpr LevelName kLevelNames[] = {
    {LOG_FATAL, "FATAL"}, {LOG_SEVERE, "SEVERE"}, {LOG_WARNING, "WARNING"}, {LOG_INFO, "INFO"},
    {LOG_FINE, "FINE"},   {LOG_FINER, "FINER"},   {LOG_FINEST, "FINEST"},   {LOG_ALL, "ALL"},
    {LOG_OFF, "OFF"},
};

enum : int {
  kNoSource = 1,
  kNoTimestamp = 2,
  kNoFunction = 4,
  kNoLoggerName = 8,
  kNoSourcePath = 16,
  kNoThreadId = 32,
};

std::string FormatTimestamp(long long ms) {
  time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm parts {};
  localtime_r(&seconds, &parts);
  char text[64];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900,
           parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
           static_cast<int>(ms % 1000));
  return text;
}

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Position of the '(' that opens the parameter list, or npos. Angle brackets of
// template arguments are skipped; "operator<", "operator()" and the like are names.
size_t ParameterListStart(const std::string& text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 8, "operator") == 0 && (i == 0 || !IsIdentChar(text[i - 1])) &&
        (i + 8 >= text.size() || !IsIdentChar(text[i + 8]))) {
      size_t j = i + 8;
      if (text.compare(j, 2, "()") == 0) j += 2;
      size_t open = text.find('(', j);
      if (depth == 0) return open;
      i = open == std::string::npos ? text.size() : open;
      continue;
    }
    char c = text[i];
    if (c == '<') ++depth;
    else if (c == '>' && depth > 0) --depth;
    else if (c == '(' && depth == 0) return i;
  }
  return std::string::npos;
}

// Start of the qualified name that ends at `end`: after the last blank outside
// template brackets (the blank that ends the return type).
size_t QualifiedNameStart(const std::string& text, size_t end) {
  int depth = 0;
  for (size_t i = end; i > 0; --i) {
    char c = text[i - 1];
    if (c == '>') ++depth;
    else if (c == '<' && depth > 0) --depth;
    else if (c == ' ' && depth == 0) return i;
  }
  return 0;
}

// Position of the keyword "operator" of an operator's name before `end`, or npos.
size_t OperatorKeyword(const std::string& text, size_t end) {
  size_t at = text.rfind("operator", end);
  if (at == std::string::npos || (at > 0 && IsIdentChar(text[at - 1]))) return std::string::npos;
  if (at + 8 < text.size() && IsIdentChar(text[at + 8])) return std::string::npos;
  return at;
}

// Splits "a::b<c::d>::e" at top-level "::" and drops template arguments.
std::vector<std::string> NameParts(const std::string& name) {
  std::vector<std::string> parts(1);
  int depth = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool is_operator = parts.back().compare(0, 8, "operator") == 0;
    if (!is_operator && c == '<') ++depth;
    else if (!is_operator && c == '>' && depth > 0) --depth;
    else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      parts.emplace_back();
      ++i;
    } else if (depth == 0) {
      parts.back() += c;
    }
  }
  return parts;
}

}  // namespace

std::string LogFunctionName(const char* pretty_function) {
  if (!pretty_function) return {};
  std::string text = pretty_function;
  size_t with = text.find(" [with ");
  if (with != std::string::npos) text.resize(with);
  size_t open = ParameterListStart(text);
  if (open == std::string::npos) return text;
  size_t op = OperatorKeyword(text, open);
  size_t start = QualifiedNameStart(text, op == std::string::npos ? open : op);
  std::vector<std::string> parts = NameParts(text.substr(start, open - start));
  if (parts.size() == 1) return parts[0];
  return parts[parts.size() - 2] + "::" + parts.back();
}

std::string LogLevelName(int level) {
  for (const LevelName& entry : kLevelNames)
    if (entry.level == level) return entry.name;
  return std::to_string(level);
}

bool ParseLogLevel(const std::string& text, int& level) {
  for (const LevelName& entry : kLevelNames) {
    if (strcasecmp(text.c_str(), entry.name) == 0) {
      level = entry.level;
      return true;
    }
  }
  if (text.empty()) return false;
  char* end = nullptr;
  long value = strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < LOG_ALL || value > LOG_OFF) return false;
  level = static_cast<int>(value);
  return true;
}

std::string FormatLogRecord(const CLogRecord& record, int filter) {
  std::string line;
  if (!(filter & kNoTimestamp)) line += FormatTimestamp(record.timestamp_ms) + " ";
  if (!(filter & kNoThreadId)) line += "[" + std::to_string(record.thread_id) + "] ";
  if (!(filter & kNoLoggerName)) line += record.logger + " ";
  line += LogLevelName(record.level) + " ";
  if (!(filter & kNoSource)) {
    std::string file = record.file;
    size_t slash = file.rfind('/');
    if ((filter & kNoSourcePath) && slash != std::string::npos) file.erase(0, slash + 1);
    line += file + ":" + std::to_string(record.line) + " ";
  }
  if (!(filter & kNoFunction) && !record.function.empty()) line += record.function + ": ";
  line += record.message;
  return line;
}
