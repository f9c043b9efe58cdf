#pragma once
// Parser of the SearchCriteria text of a ContentDirectory Search request
// (outside input). Any bytes are accepted; work is linear in the length and
// the result is bounded: a text with a NUL byte, over kMaxLength bytes, with more than
// kMaxTests tests or parentheses nested deeper than kMaxDepth is refused like
// a malformed one. Keywords and operator words compare without ASCII case.
#include <cstddef>
#include <memory>
#include <string_view>

#include "core/library/SearchCriteria.h"

class CSearchCriteriaParser {
public:
  static constexpr size_t kMaxLength = 16384;
  static constexpr int kMaxTests = 64;
  static constexpr int kMaxDepth = 16;

  // The tree of `text`; null when the text is malformed or over a limit. The
  // criteria "*" (everything) give a null tree and `all` true.
  static std::unique_ptr<CSearchCriteria> Parse(std::string_view text, bool& all);
};
