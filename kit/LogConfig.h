#pragma once
// A parsed "plist:name=value;..." logging configuration with the lookups the
// log manager needs (a logger's own entry, else the root's ".name" entry).
#include <map>
#include <optional>
#include <string>
#include <vector>

class CLogConfig {
public:
  // Parses and checks a configuration text; false (and `config` untouched) for a
  // text that is not a plist, an entry without '=', or a value of the wrong kind.
  static bool Parse(const std::string& text, CLogConfig& config);

  // `logger` + "." + `key`, else "." + `key` (the root); empty `logger` is the root.
  std::optional<std::string> Find(const std::string& logger, const std::string& key) const;
  // The logger's level, else the root's, else WARNING.
  int Level(const std::string& logger) const;
  // True when the logger names handlers of its own (".handlers" for the root).
  bool HasOwnHandlers(const std::string& logger) const;
  // Handler names of the logger (own, else the root's; the root defaults to the console).
  std::vector<std::string> Handlers(const std::string& logger) const;
  // An integer entry with the root fallback, else `fallback`.
  int Integer(const std::string& logger, const std::string& key, int fallback) const;

private:
  static bool ValueFits(const std::string& name, const std::string& value);
  std::map<std::string, std::string> m_entries;
};
