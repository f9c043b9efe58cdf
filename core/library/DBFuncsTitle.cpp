// The search text of a title for online lookups: release words, bracketed parts
// and tags are cut away, separators become blanks. Match positions are UTF-8
// byte offsets (so "at position 4 or later" counts bytes).
#include "core/db/DBFuncs.h"

#include "common/XTPRegExp.h"

namespace {

constexpr const char* kReleaseWords[] = {"720p", "1080p", "remuxed", "bd25", "bluray",
                                         "hdtv", "x264",  "h264",    "xvid", "divx"};
constexpr const char* kRemovedParts[] = {"\\(.*\\)", "\\[(.*?)\\]", "[&:\\-'`]"};
constexpr const char* kCutMarks[] = {"\\.([A-Z]{2})[\\s.]", "[\\._]\\d{4}.*", "\\d+[xX]\\d+"};

// The first match of `pattern` in `text`; false when there is none or no engine.
bool FirstMatch(CXTPRegExp& re, const char* pattern, const std::string& text, int32_t& start,
                int32_t& length) {
  if (!re.CreateInstance())
    return false;
  re.SetPattern(pattern);
  return re.Test(text) && re.Execute(text) > 0 && re.GetMatch(0, &start, &length);
}

// Keeps only what stands before each release word.
void CutReleaseWords(CXTPRegExp& re, std::string& text) {
  int32_t start, length;
  for (const char* word : kReleaseWords) {
    while (FirstMatch(re, word, text, start, length))
      text.resize(static_cast<size_t>(start));
  }
}

// Removes every occurrence of each matched part, until the pattern no longer matches.
void RemoveParts(CXTPRegExp& re, std::string& text) {
  int32_t start, length;
  for (const char* pattern : kRemovedParts) {
    while (FirstMatch(re, pattern, text, start, length) && length > 0) {
      std::string part = text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
      vxm::ReplaceAll(text, part, "");
    }
  }
}

// Cuts the text before a mark found at position 4 or later, then starts the group again.
void CutAtMarks(CXTPRegExp& re, std::string& text) {
  int32_t start, length;
  bool cut = true;
  while (cut) {
    cut = false;
    for (const char* pattern : kCutMarks) {
      if (FirstMatch(re, pattern, text, start, length) && start >= 4) {
        text.resize(static_cast<size_t>(start));
        cut = true;
        break;
      }
    }
  }
}

void ShrinkBlankRuns(CXTPRegExp& re, std::string& text) {
  int32_t start, length;
  while (FirstMatch(re, "[ ]{2,}", text, start, length)) {
    std::string run = text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
    vxm::ReplaceAll(text, run, " ");
  }
}

std::string TrimBrackets(const std::string& text) {
  size_t first = text.find_first_not_of("[]");
  if (first == std::string::npos)
    return "";
  size_t last = text.find_last_not_of("[]");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string CDBFuncs::CleanTitleForSearch(std::string title) {
  CXTPRegExp re;
  if (re.CreateInstance())
    re.SetIgnoreCase(true);
  CutReleaseWords(re, title);
  RemoveParts(re, title);
  if (re.CreateInstance())
    re.SetIgnoreCase(false);
  CutAtMarks(re, title);
  for (char& c : title) {
    if (c == '_' || c == '.')
      c = ' ';
  }
  title = TrimBrackets(title);
  ShrinkBlankRuns(re, title);
  return vxm::Trim(title);
}
