#pragma once
// An identity pattern of a device definition, compiled once when the file is
// read (PCRE2, UTF, without regard to case) and then matched from any thread,
// each with its own match data, under the limits of CXTPRegExp.
#include <memory>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_context_8;

class CIdentityPattern {
public:
  CIdentityPattern() = default;
  ~CIdentityPattern();
  CIdentityPattern(const CIdentityPattern&) = delete;
  CIdentityPattern& operator=(const CIdentityPattern&) = delete;

  // Compiles `pattern`; false (and the error text in `error`) when it does not
  // compile. An empty pattern compiles to nothing and never matches.
  bool Compile(const std::string& pattern, std::string& error);
  const std::string& Text() const { return m_text; }
  bool IsEmpty() const { return m_text.empty(); }
  // True when the pattern matches anywhere in `text`; false for an empty pattern
  // and for a search that reaches its limits.
  bool Test(std::string_view text) const;

private:
  void Release();

  std::string m_text;
  pcre2_real_code_8* m_code = nullptr;
  pcre2_real_match_context_8* m_context = nullptr;
};
