#pragma once
// The server program's command words: the first argument, compared without
// regard to case; each word but "foreground" does its one job and ends the
// program with its exit code. Main thread, before logging is configured.
#include <optional>
#include <string>
#include <vector>

class CCommandWords {
public:
  // The exit code of the word in args[1]; nullopt when the program runs the
  // server instead (no word, "foreground" or a word not in the table).
  static std::optional<int> Run(const std::vector<std::string>& args);
  // True when args[1] is "foreground".
  static bool IsForeground(const std::vector<std::string>& args);
  // True when args[2] is "expandedlog".
  static bool IsExpandedLog(const std::vector<std::string>& args);
};
