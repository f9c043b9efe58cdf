#include "common/XTPRegExp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <climits>

#include "kit/LogManager.h"

namespace {

// ECMAScript-like behaviour: "$" only at the very end, \uhhhh and \xhh escapes.
constexpr uint32_t kCompileOptions = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY |
                                     PCRE2_ALT_BSUX | PCRE2_NEVER_BACKSLASH_C;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

CXTPRegExp::CXTPRegExp() { CreateInstance(); }

CXTPRegExp::~CXTPRegExp() {
  ReleaseMatch();
  ReleaseCode();
  pcre2_match_context_free(m_context);
}

bool CXTPRegExp::CreateInstance() {
  if (!m_context) {
    m_context = pcre2_match_context_create(nullptr);
    if (m_context) {
      pcre2_set_match_limit(m_context, kMatchLimit);
      pcre2_set_depth_limit(m_context, kDepthLimit);
    }
  }
  if (m_context && !m_code)
    Compile(m_pattern, &m_code);
  if (!m_context || !m_code) {
    LOG_VXMM(LOG_SEVERE, "Warning: CreateInstance failed in CXTPRegExp");
    return false;
  }
  return true;
}

bool CXTPRegExp::Compile(const std::string& pattern, pcre2_code** code) const {
  int error = 0;
  PCRE2_SIZE offset = 0;
  uint32_t options = kCompileOptions | (m_ignoreCase ? PCRE2_CASELESS : 0);
  *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                        &error, &offset, nullptr);
  return *code != nullptr;
}

void CXTPRegExp::SetIgnoreCase(bool ignore_case) {
  if (ignore_case == m_ignoreCase)
    return;
  m_ignoreCase = ignore_case;
  pcre2_code* code = nullptr;
  if (Compile(m_pattern, &code)) {
    ReleaseCode();
    m_code = code;
  }
}

void CXTPRegExp::SetPattern(std::string_view pattern) {
  std::string text(pattern);
  pcre2_code* code = nullptr;
  if (!Compile(text, &code)) {
    LOG_VXMM(LOG_SEVERE, "Failed to put_Pattern: %s", text.c_str());
    return;
  }
  ReleaseCode();
  m_code = code;
  m_pattern = std::move(text);
}

void CXTPRegExp::ReleaseCode() {
  pcre2_match_data_free(m_matchData);
  m_matchData = nullptr;
  pcre2_code_free(m_code);
  m_code = nullptr;
}

void CXTPRegExp::ReleaseMatch() {
  m_haveMatch = false;
  m_matchStart = 0;
  m_matchLength = 0;
}

bool CXTPRegExp::Search(std::string_view text) {
  if (!CreateInstance() || text.size() > static_cast<size_t>(INT32_MAX))
    return false;
  if (!m_matchData)
    m_matchData = pcre2_match_data_create_from_pattern(m_code, nullptr);
  if (!m_matchData)
    return false;
  int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                       m_matchData, m_context);
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
    LOG_VXMM(LOG_WARNING, "Regular expression gave up at its limits: %s", m_pattern.c_str());
  return rc > 0;
}

bool CXTPRegExp::Test(std::string_view text) { return Search(text); }

int32_t CXTPRegExp::Execute(std::string_view text) {
  ReleaseMatch();
  if (!Search(text))
    return 0;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_matchData);
  m_haveMatch = true;
  m_matchStart = static_cast<int32_t>(ovector[0]);
  m_matchLength = static_cast<int32_t>(ovector[1] - ovector[0]);
  return 1;
}

bool CXTPRegExp::GetMatch(int32_t n, int32_t* start, int32_t* length) const {
  if (!m_haveMatch || !start || !length || n != 0)
    return false;
  *start = m_matchStart;
  *length = m_matchLength;
  return true;
}

std::string CXTPRegExp::Replace(std::string_view text, std::string_view replacement) {
  if (!Search(text))
    return std::string(text);
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_matchData);
  const size_t groups = pcre2_get_ovector_count(m_matchData);
  uint32_t captures = 0;
  pcre2_pattern_info(m_code, PCRE2_INFO_CAPTURECOUNT, &captures);
  auto group = [&](size_t i) -> std::string_view {
    if (i >= groups || ovector[2 * i] == PCRE2_UNSET)
      return {};
    return text.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]);
  };

  std::string out(text.substr(0, ovector[0]));
  for (size_t i = 0; i < replacement.size(); ++i) {
    char c = replacement[i];
    char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
    if (c != '$' || next == '\0') {
      out += c;
      continue;
    }
    if (next == '$') {
      out += '$';
    } else if (next == '&') {
      out += group(0);
    } else if (next == '`') {
      out += text.substr(0, ovector[0]);
    } else if (next == '\'') {
      out += text.substr(ovector[1]);
    } else if (IsDigit(next)) {
      // Two digits when they name a group, else one; a number naming no group stays as written.
      size_t number = static_cast<size_t>(next - '0');
      char third = i + 2 < replacement.size() ? replacement[i + 2] : '\0';
      if (IsDigit(third) && number * 10 + static_cast<size_t>(third - '0') >= 1 &&
          number * 10 + static_cast<size_t>(third - '0') <= captures) {
        out += group(number * 10 + static_cast<size_t>(third - '0'));
        i += 2;
        continue;
      }
      if (number < 1 || number > captures) {
        out += c;
        continue;
      }
      out += group(number);
    } else {
      out += c;
      continue;
    }
    ++i;
  }
  out += text.substr(ovector[1]);
  return out;
}
