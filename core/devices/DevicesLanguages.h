#pragma once
// Comma-separated language lists of the client-device settings.
#include <string>
#include <string_view>
#include <vector>

namespace vxm {

// The listed languages, trimmed, empty parts skipped.
std::vector<std::string> LanguageList(std::string_view list);
// True when `language` equals one of `languages` (ASCII case ignored).
bool IsLanguageListed(const std::vector<std::string>& languages, std::string_view language);

}  // namespace vxm
