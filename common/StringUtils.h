#pragma once
// UTF-8 string helpers. Case-insensitive operations fold ASCII letters only.
#include <string>
#include <string_view>
#include <vector>

namespace vxm {

bool EqualsNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);  // <0, 0, >0
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
// Byte offset of the first case-insensitive match at or after `from`, or npos.
size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0);
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
std::string Trim(std::string_view text);  // spaces, tabs, CR, LF
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
// Parts between separators, skipping empty parts.
std::vector<std::string> Split(std::string_view text, char separator);
std::vector<std::string> Split(std::string_view text, std::string_view separator);
// Every occurrence of `from` replaced by `to`; returns the count.
int ReplaceAll(std::string& text, std::string_view from, std::string_view to);
// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whole-text integer parses; false on junk, empty text or overflow.
bool ParseInt64(std::string_view text, long long& value);
bool ParseInt(std::string_view text, int& value);
// Appends `value` in decimal.
void AppendDecimal(std::string& out, long long value);
// True when `text` is valid UTF-8.
bool IsValidUtf8(std::string_view text);
// Characters (code points) of UTF-8 `text`: the bytes that continue no sequence.
size_t Utf8Length(std::string_view text);

}  // namespace vxm
