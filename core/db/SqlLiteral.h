#pragma once
// The one way a value enters SQL text as a literal: every text that is written
// into a statement (rather than bound) goes through SqlQuote.
#include <string>
#include <string_view>

namespace vxm {

// `value` as an SQL string literal: enclosed in single quotes, every single
// quote inside doubled. The value ends at its first NUL byte, so the literal
// never holds one (SQLite reads statement text up to the first NUL).
std::string SqlQuote(std::string_view value);

}  // namespace vxm
