#include "core/db/SqlLiteral.h"

namespace vxm {

std::string SqlQuote(std::string_view value) {
  value = value.substr(0, value.find('\0'));
  std::string literal;
  literal.reserve(value.size() + 2);
  literal += '\'';
  for (char c : value) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  literal += '\'';
  return literal;
}

}  // namespace vxm
