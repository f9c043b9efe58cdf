#include "kit/LogConfig.h"

#include <cstdlib>

#include "kit/LogManager.h"

namespace {

constexpr const char kPrefix[] = "plist:";
constexpr const char kConsoleHandler[] = "ConsoleHandler";
constexpr const char kFileHandler[] = "FileHandler";

bool EndsWith(const std::string& text, const char* suffix) {
  std::string tail = suffix;
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string item = Trimmed(text.substr(start, comma - start));
    if (!item.empty()) items.push_back(item);
    start = comma + 1;
  }
  return items;
}

bool ParseInteger(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long number = strtol(text.c_str(), &end, 10);
  if (*end != '\0' || number < -2147483647L || number > 2147483647L) return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

bool CLogConfig::ValueFits(const std::string& name, const std::string& value) {
  int number = 0;
  if (EndsWith(name, ".level")) return ParseLogLevel(value, number);
  if (EndsWith(name, ".filter") || EndsWith(name, ".flush")) return ParseInteger(value, number);
  if (EndsWith(name, ".handlers")) {
    for (const std::string& handler : SplitList(value))
      if (handler != kConsoleHandler && handler != kFileHandler) return false;
  }
  return true;
}

bool CLogConfig::Parse(const std::string& text, CLogConfig& config) {
  if (text.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
  std::map<std::string, std::string> entries;
  size_t start = sizeof kPrefix - 1;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    start = end + 1;
    if (Trimmed(entry).empty()) continue;
    size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    std::string name = Trimmed(entry.substr(0, equals));
    std::string value = entry.substr(equals + 1);
    if (name.empty() || !ValueFits(name, Trimmed(value))) return false;
    entries[name] = value;
  }
  config.m_entries = std::move(entries);
  return true;
}

std::optional<std::string> CLogConfig::Find(const std::string& logger, const std::string& key) const {
  auto own = m_entries.find(logger + "." + key);
  if (own != m_entries.end()) return own->second;
  auto root = m_entries.find("." + key);
  if (root != m_entries.end()) return root->second;
  return std::nullopt;
}

int CLogConfig::Level(const std::string& logger) const {
  int level = LOG_WARNING;
  std::optional<std::string> text = Find(logger, "level");
  if (text) ParseLogLevel(Trimmed(*text), level);
  return level;
}

bool CLogConfig::HasOwnHandlers(const std::string& logger) const {
  return m_entries.count(logger + ".handlers") != 0;
}

std::vector<std::string> CLogConfig::Handlers(const std::string& logger) const {
  std::optional<std::string> text = Find(logger, "handlers");
  if (!text) return {kConsoleHandler};
  return SplitList(*text);
}

int CLogConfig::Integer(const std::string& logger, const std::string& key, int fallback) const {
  int value = fallback;
  std::optional<std::string> text = Find(logger, key);
  if (text) ParseInteger(Trimmed(*text), value);
  return value;
}
