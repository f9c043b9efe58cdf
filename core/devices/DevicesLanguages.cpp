/*
 * Splits a comma-separated setting into trimmed names, keeping their order and any duplicates, and
 * searches such a list one by one, so an empty list matches nothing.
 */
#include "core/devices/DevicesLanguages.h"

#include "common/StringUtils.h"

std::vector<std::string> vxm::LanguageList(std::string_view list) {
  std::vector<std::string> out;
  for (const std::string& part : Split(list, ',')) {
    std::string language = Trim(part);
    if (!language.empty()) out.push_back(std::move(language));
  }
  return out;
}

bool vxm::IsLanguageListed(const std::vector<std::string>& languages, std::string_view language) {
  for (const std::string& l : languages)
    if (EqualsNoCase(l, language)) return true;
  return false;
}
