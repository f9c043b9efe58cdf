/*
 * Pulls network addresses and titles out of four kinds of playlist file. The XML kinds are loaded
 * by LoadXml and walked by element name, ignoring case; INI files become a table of sections
 * first, and M3U is read line by line. Every address found goes through AddCandidate, which trims
 * it and keeps it only when IsCandidate agrees. The lists are appended to, never cleared, and
 * duplicates stay. No state is shared between calls.
 */
#include "manager/dialogs/OnlineURLReferences.h"

#include <pugixml.hpp>

#include <fstream>
#include <map>
#include <sstream>

#include "common/StringUtils.h"
#include "core/library/OnlineUrl.h"
#include "kit/LogManager.h"

namespace {

constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;
constexpr size_t kMaxLineBytes = 2047;
constexpr size_t kMaxIniValue = 1023;

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Sized to the limit first and then cut to the bytes really read. A file above 4 MiB yields its
  // first 4 MiB and still succeeds; an empty file yields an empty text and true.
  text.assign(kMaxFileBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return true;
}

// The type test keeps text and other nodes from matching.
bool Named(const pugi::xml_node& node, const char* name) {
  return node.type() == pugi::node_element && vxm::EqualsNoCase(node.name(), name);
}

// Returns a null node, which tests as false, when the document has no element.
pugi::xml_node TopElement(const pugi::xml_document& doc) {
  for (pugi::xml_node node : doc.children())
    if (node.type() == pugi::node_element) return node;
  return {};
}

bool LoadXml(const std::string& path, pugi::xml_document& doc, const char* reader) {
  std::string text;
  if (!ReadText(path, text)) {
    LOG_VXMM(LOG_SEVERE, "%s: File: %s", reader, path.c_str());
    return false;
  }
  // The text is taken as UTF-8 whatever the file declares. load_buffer works on its own copy, so
  // `text` may go when the function returns.
  return doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8) && TopElement(doc);
}

// The value of `name` ignoring case.
const char* Attribute(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_attribute a : node.attributes())
    if (vxm::EqualsNoCase(a.name(), name)) return a.value();
  return "";
}

void AddCandidate(const std::string& url, COnlineURLReferences::URLList& urls) {
  const std::string trimmed = vxm::Trim(url);
  if (COnlineURLReferences::IsCandidate(trimmed)) urls.push_back(trimmed);
}

// Title and description are filled only while empty and are carried from entry to entry, so the
// first one with text wins. A blank title leaves the place to the next entry.
void ReadAsxEntry(const pugi::xml_node& entry, COnlineURLReferences::URLList& urls, std::string& title,
                  std::string& description) {
  for (pugi::xml_node child : entry.children()) {
    if (Named(child, "ref")) {
      AddCandidate(Attribute(child, "href"), urls);
    } else if (Named(child, "title") && title.empty()) {
      title = vxm::Trim(child.text().get());
    } else if (Named(child, "abstract") && description.empty()) {
      description = vxm::Trim(child.text().get());
    }
  }
}

// Children of `parent`; a "repeat" is read in place.
void ReadAsxChildren(const pugi::xml_node& parent, COnlineURLReferences::URLList& urls, std::string& topTitle,
                     std::string& entryTitle, std::string& description, int depth) {
  for (pugi::xml_node child : parent.children()) {
    if (Named(child, "title")) {
      // Assigned each time, so the last title counts; if that one is blank, ParseASX falls back to
      // the entry title.
      topTitle = vxm::Trim(child.text().get());
    } else if (Named(child, "repeat") && depth < 8) {
      ReadAsxChildren(child, urls, topTitle, entryTitle, description, depth + 1);
    } else if (Named(child, "entry")) {
      ReadAsxEntry(child, urls, entryTitle, description);
    }
  }
}

using IniTable = std::map<std::string, std::map<std::string, std::string>>;

IniTable ReadIni(const std::string& path) {
  IniTable table;
  std::string text;
  if (!ReadText(path, text)) return table;
  std::istringstream in(text);
  std::string line;
  std::string section;
  while (std::getline(in, line)) {
    line = vxm::Trim(line);
    if (line.empty() || line[0] == ';') continue;
    // A lone "[" fails the second test, so the line has at least two characters and size() - 2
    // cannot wrap around.
    if (line.front() == '[' && line.back() == ']') {
      // Sections and keys are stored in lower case because ParseINI looks them up that way;
      // "[Playlist]" is found as "playlist".
      section = vxm::ToLowerAscii(vxm::Trim(line.substr(1, line.size() - 2)));
      continue;
    }
    // Splits at the first '=' only: "Ref1=a?b=c" gives the key "ref1" and the value "a?b=c", so a
    // query string stays whole.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = vxm::ToLowerAscii(vxm::Trim(line.substr(0, equals)));
    std::string value = vxm::Trim(line.substr(equals + 1));
    if (value.size() > kMaxIniValue) value.resize(kMaxIniValue);
    // emplace keeps the first value when a key is repeated in its section.
    table[section].emplace(key, value);
  }
  return table;
}

}  // namespace

bool COnlineURLReferences::IsCandidate(const std::string& text) {
  // The search starts at 1, so at least one character must stand before "://".
  return text.find("://", 1) != std::string::npos && vxm::IsOnlineUrl(text);
}

bool COnlineURLReferences::ParseASX(const std::string& path, URLList& urls, std::string& title,
                                    std::string& description) {
  pugi::xml_document doc;
  // On failure `title` and `description` keep what the caller had in them.
  if (!LoadXml(path, doc, "ParsePlaylistASX")) return false;
  const pugi::xml_node top = TopElement(doc);
  std::string topTitle;
  std::string entryTitle;
  // XML with another top element is no failure: it adds no address and leaves the title empty.
  if (Named(top, "asx")) ReadAsxChildren(top, urls, topTitle, entryTitle, description, 0);
  title = topTitle.empty() ? entryTitle : topTitle;
  return true;
}

void COnlineURLReferences::ParseINI(const std::string& path, const std::string& testedURL, URLList& urls) {
  const IniTable table = ReadIni(path);
  // The order here is the order in which the addresses are added, whatever their order in the
  // file.
  const std::pair<const char*, const char*> keys[] = {
      {"playlist", "file1"}, {"playlist", "file2"}, {"reference", "ref1"}, {"reference", "ref2"}};
  for (const auto& [section, key] : keys) {
    const auto s = table.find(section);
    if (s == table.end()) continue;
    const auto v = s->second.find(key);
    // Leaves out the tested address, so a file that names its own source does not offer it again.
    if (v == s->second.end() || v->second.empty() || vxm::EqualsNoCase(v->second, testedURL)) continue;
    AddCandidate(v->second, urls);
  }
}

bool COnlineURLReferences::ParseWPL(const std::string& path, URLList& urls, std::string& title) {
  pugi::xml_document doc;
  if (!LoadXml(path, doc, "ParsePlaylistWPL")) return false;
  const pugi::xml_node top = TopElement(doc);
  // Cleared once the file is loaded, so a document that is not "smil" or has no title gives an
  // empty one.
  title.clear();
  if (!Named(top, "smil")) return true;
  for (pugi::xml_node part : top.children()) {
    if (Named(part, "head")) {
      for (pugi::xml_node child : part.children())
        if (Named(child, "title")) title = vxm::Trim(child.text().get());
    } else if (Named(part, "body")) {
      for (pugi::xml_node seq : part.children()) {
        if (!Named(seq, "seq")) continue;
        for (pugi::xml_node media : seq.children()) {
          if (!Named(media, "media")) continue;
          AddCandidate(Attribute(media, "src"), urls);
          // Ends this "seq" after its first "media", even when AddCandidate dropped the address;
          // the next "seq" is still read.
          break;
        }
      }
    }
  }
  return true;
}

void COnlineURLReferences::ParseM3U(const std::string& path, URLList& urls) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // The line count bounds the work on a huge file. When the file did not open, getline fails at
  // once and nothing is added.
  for (int lines = 0; lines < 100000 && std::getline(in, line); ++lines) {
    if (line.size() > kMaxLineBytes) line.resize(kMaxLineBytes);
    line = vxm::Trim(line);
    // U+FEFF (or the swapped U+FFEF) in UTF-8.
    if (line.size() > 3 && (line.rfind("\xEF\xBB\xBF", 0) == 0 || line.rfind("\xEF\xBF\xAF", 0) == 0))
      line = vxm::Trim(line.substr(3));
    // Tested after the byte-order mark is gone, or a first line of mark and "#EXTM3U" would not be
    // seen as a comment.
    if (line.empty() || line[0] == '#') continue;
    AddCandidate(line, urls);
  }
}
