#pragma once
// One regular expression over PCRE2 (UTF-8, UTF mode), with the Test, Execute and
// Replace semantics of the automation object the program was designed around:
// the global flag is off, so an execution finds at most the first match.
// Patterns may come from outside (device file, headers): matching runs under
// match and depth limits, and a search that hits them counts as no match.
// Offsets and lengths are UTF-8 byte offsets. An object belongs to one thread.
#include <cstdint>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

class CXTPRegExp {
public:
  CXTPRegExp();
  ~CXTPRegExp();
  CXTPRegExp(const CXTPRegExp&) = delete;
  CXTPRegExp& operator=(const CXTPRegExp&) = delete;

  // True when the engine is ready (made now or before). Logs
  // "Warning: CreateInstance failed in CXTPRegExp" at 600 when it cannot be.
  bool CreateInstance();
  // Matching without regard to case; takes effect for the current pattern too.
  void SetIgnoreCase(bool ignore_case);
  bool GetIgnoreCase() const { return m_ignoreCase; }
  // Sets the pattern; a pattern that does not compile logs
  // "Failed to put_Pattern: %s" at 600 and the previous one stays in force.
  void SetPattern(std::string_view pattern);
  const std::string& GetPattern() const { return m_pattern; }
  // True when the pattern matches anywhere in `text`.
  bool Test(std::string_view text);
  // Finds the first match and keeps it; returns the number of matches kept (0 or 1).
  int32_t Execute(std::string_view text);
  // The kept match `n`: its start and length in bytes. False without one.
  bool GetMatch(int32_t n, int32_t* start, int32_t* length) const;
  // `text` with its first match replaced by `replacement`, in which $1..$99 name
  // groups, $& the match, $` and $' the text before and after it, $$ a dollar.
  // Without a match the text comes back unchanged.
  std::string Replace(std::string_view text, std::string_view replacement);

  // Limits of one search: backtracking steps and depth (heap in KiB for PCRE2).
  static constexpr uint32_t kMatchLimit = 1000000;
  static constexpr uint32_t kDepthLimit = 10000;

private:
  bool Compile(const std::string& pattern, pcre2_real_code_8** code) const;
  // Runs one search; true with a match in m_matchData.
  bool Search(std::string_view text);
  void ReleaseMatch();
  void ReleaseCode();

  pcre2_real_code_8* m_code = nullptr;
  pcre2_real_match_data_8* m_matchData = nullptr;
  pcre2_real_match_context_8* m_context = nullptr;
  std::string m_pattern;
  bool m_ignoreCase = false;
  bool m_haveMatch = false;
  int32_t m_matchStart = 0;
  int32_t m_matchLength = 0;
};
