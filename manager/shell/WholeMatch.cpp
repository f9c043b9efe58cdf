/*
 * Runs the pattern over the text's UTF-8 form and accepts only a first match that spans it.
 */
#include "manager/shell/WholeMatch.h"

#include "common/XTPRegExp.h"

bool MatchesWhole(const char* pattern, const QString& text) {
  CXTPRegExp regex;
  if (!regex.CreateInstance()) return false;
  regex.SetPattern(pattern);
  const std::string utf8 = text.toStdString();
  int32_t start = -1;
  int32_t length = -1;
  if (regex.Execute(utf8) < 1 || !regex.GetMatch(0, &start, &length)) return false;
  // Measured in UTF-8 bytes, so "é" needs a length of 2.
  return start == 0 && static_cast<size_t>(length) == utf8.size();
}
