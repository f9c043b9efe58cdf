/*
 * Compiles a PCRE2 pattern into the object and answers yes or no for a text. Compile replaces
 * whatever was held before, and Test then reads the compiled code and the match context without
 * changing them. Threads may therefore test at the same time, but not while Compile or the
 * destructor runs on the same object.
 */
#include "core/devices/IdentityPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "common/XTPRegExp.h"

namespace {

// With PCRE2_DOLLAR_ENDONLY a "$" does not match before a trailing newline, and
// PCRE2_MATCH_INVALID_UTF lets a text with broken UTF-8 be searched instead of refused.
constexpr uint32_t kOptions = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_CASELESS | PCRE2_DOLLAR_ENDONLY |
                              PCRE2_ALT_BSUX | PCRE2_NEVER_BACKSLASH_C;

// The calling thread's match data: a test asks only whether the pattern
// matches, so one pair of offsets serves every pattern.
struct CMatchData {
  CMatchData() : data(pcre2_match_data_create(1, nullptr)) {}
  ~CMatchData() { pcre2_match_data_free(data); }
  CMatchData(const CMatchData&) = delete;
  CMatchData& operator=(const CMatchData&) = delete;
  pcre2_match_data* data;
};

pcre2_match_data* ThreadMatchData() {
  thread_local CMatchData match;
  return match.data;
}

}  // namespace

CIdentityPattern::~CIdentityPattern() { Release(); }

void CIdentityPattern::Release() {
  // Both free functions accept null, so this works on an object that never compiled and on a
  // second call.
  pcre2_code_free(m_code);
  pcre2_match_context_free(m_context);
  m_code = nullptr;
  m_context = nullptr;
}

bool CIdentityPattern::Compile(const std::string& pattern, std::string& error) {
  Release();
  m_text = pattern;
  if (pattern.empty()) return true;
  int code = 0;
  PCRE2_SIZE offset = 0;
  m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), kOptions, &code, &offset,
                         nullptr);
  if (!m_code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(code, buffer, sizeof buffer);
    error = reinterpret_cast<const char*>(buffer);
    return false;
  }
  m_context = pcre2_match_context_create(nullptr);
  if (!m_context) {
    error = "no memory";
    // Drops the compiled code too: without its context a search would run under the library's
    // default limits.
    Release();
    return false;
  }
  pcre2_set_match_limit(m_context, CXTPRegExp::kMatchLimit);
  pcre2_set_depth_limit(m_context, CXTPRegExp::kDepthLimit);
  return true;
}

bool CIdentityPattern::Test(std::string_view text) const {
  pcre2_match_data* match = m_code ? ThreadMatchData() : nullptr;
  if (!match) return false;
  // 0: a match whose groups did not fit the one pair; negative: none, or a limit.
  return pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match, m_context) >= 0;
}
