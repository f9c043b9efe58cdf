// libFuzzer target: the first line is a pattern (from the device file), the
// second a subject (an HTTP header), the rest a replacement. Matching must end
// within its limits and report matches inside the subject.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/XTPRegExp.h"
#include "kit/LogManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    CLogManager::Instance().SetEnabled(false);
    return true;
  }();
  (void)quiet;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t first = input.find('\n');
  if (first == std::string_view::npos)
    return 0;
  size_t second = input.find('\n', first + 1);
  std::string_view pattern = input.substr(0, first);
  std::string_view subject = input.substr(first + 1, second == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : second - first - 1);
  std::string_view replacement =
      second == std::string_view::npos ? std::string_view() : input.substr(second + 1);

  CXTPRegExp re;
  re.SetIgnoreCase(!pattern.empty() && pattern[0] == 'i');
  re.SetPattern(pattern);
  bool found = re.Test(subject);
  int32_t count = re.Execute(subject);
  if (count != (found ? 1 : 0))
    abort();
  int32_t start = 0, length = 0;
  if (count > 0 && (!re.GetMatch(0, &start, &length) || start < 0 || length < 0 ||
                    static_cast<size_t>(start) + static_cast<size_t>(length) > subject.size()))
    abort();
  std::string replaced = re.Replace(subject, replacement);
  if (!found && replaced != subject)
    abort();
  return 0;
}
