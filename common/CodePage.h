#pragma once
// Windows code pages for text from outside (subtitles, playlists): their iconv
// character-set names and conversion to UTF-8.
#include <string>
#include <string_view>

namespace vxm {

// The character-set name of a code page: 850 "CP850", 852 "CP852", 874 and 932..950
// "CPnnn", 1200 "UTF-16LE", 1201 "UTF-16BE", 1250..1258 "WINDOWS-125n", 65000 "UTF-7",
// 65001 "UTF-8"; 0 (the system code page) "WINDOWS-1252"; any other "ISO-8859-1".
std::string CodePageName(int code_page);
// `text` in `charset` (an iconv name) as UTF-8. False for an unknown character
// set or bytes that are not valid in it; `out` is then untouched.
bool ConvertToUtf8(std::string_view text, const std::string& charset, std::string& out);

}  // namespace vxm
