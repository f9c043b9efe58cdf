/*
 * Turns a playlist file into library entries. The whole file is read into memory, turned into
 * UTF-8 text and picked apart by the rules of its format; the locations found go through the path
 * resolvers into new CExternalPlaylistItem objects owned by the caller's list. ParsePlaylist picks
 * the format; the m3u, wpl and XML readers share ReadText, while the pls reader decodes its bytes
 * itself. No state is kept between calls, and entries already in the list stay in it.
 */
#include "core/scan/PlaylistReader.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>

#include "common/CodePage.h"
#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/scan/PlaylistPath.h"
#include "kit/LogManager.h"
#include "kit/XmlNoCase.h"

namespace {

// Closes the file on every way out of ReadBytes. unique_ptr does not call it for a null pointer,
// so a failed open does not reach fclose.
struct SFileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

void Append(CPlaylistReader::EntryList& entries, std::string location) {
  auto entry = std::make_unique<CExternalPlaylistItem>();
  entry->Location = std::move(location);
  entries.push_back(std::move(entry));
}

// Resolves and appends one m3u, pls or wpl entry; URLs are no files.
void AppendResolved(CPlaylistReader::EntryList& entries, const std::string& playlist, std::string_view value) {
  if (value.find("://") != std::string_view::npos) return;
  if (auto path = vxm::ResolvePlaylistEntry(playlist, value)) Append(entries, std::move(*path));
}

// The first number in the log's brackets tells the step that failed: 1 the open, 2 the size limit,
// 3 the read; the second is an errno value. On false, `bytes` may hold part of the file, which the
// callers discard.
bool ReadBytes(const std::string& path, const char* reader, std::string& bytes) {
  std::unique_ptr<FILE, SFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    LOG_VXMM(LOG_SEVERE, "File: %s (%d, %d) [%s]", path.c_str(), 1, errno, reader);
    return false;
  }
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    // Checked before the append, so `bytes` stays within the limit even if the file grows while it
    // is read. A file of exactly kMaxFileSize bytes still passes.
    if (bytes.size() + got > CPlaylistReader::kMaxFileSize) {
      LOG_VXMM(LOG_SEVERE, "File: %s (%d, %d) [%s]", path.c_str(), 2, EFBIG, reader);
      return false;
    }
    bytes.append(buffer, got);
  }
  // fread returns 0 both at the end and on an error; without this check a half-read playlist would
  // pass as complete.
  if (std::ferror(file.get())) {
    LOG_VXMM(LOG_SEVERE, "File: %s (%d, %d) [%s]", path.c_str(), 3, errno, reader);
    return false;
  }
  return true;
}

void DropByteOrderMark(std::string& text) {
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
}

// An INI file's values of one section: keys folded to lower case, the first
// occurrence kept, values trimmed with one pair of enclosing quotes removed.
std::map<std::string, std::string> ReadIniSection(const std::string& text, std::string_view section) {
  std::map<std::string, std::string> values;
  bool inSection = false;
  for (const std::string& raw : vxm::Split(text, '\n')) {
    const std::string line = vxm::Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // For "[Playlist]" `close` is 9 and substr(1, 8) gives the name. A header without ']' or
      // with another name ends the section, and a later header of the same name resumes it.
      inSection = close != std::string::npos && vxm::EqualsNoCase(vxm::Trim(line.substr(1, close - 1)), section);
      continue;
    }
    // The first '=' splits the line, so "File1=a=b.mp3" keeps "a=b.mp3" as its value.
    const size_t equals = line.find('=');
    if (!inSection || equals == std::string::npos) continue;
    std::string value = vxm::Trim(line.substr(equals + 1));
    // The length test keeps a lone quote from being taken as both ends of a pair; two quotes with
    // nothing between them become an empty value.
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\'')))
      value = value.substr(1, value.size() - 2);
    values.emplace(vxm::ToLowerAscii(vxm::Trim(line.substr(0, equals))), std::move(value));
  }
  return values;
}

// The leading decimal digits of `text` as a number (0 without any), as the
// profile functions read an integer.
long long LeadingNumber(std::string_view text) {
  long long number = 0;
  for (char c : text) {
    // Stopping above 2^40 leaves room for one more digit, 10995116277769 at the most, so the
    // multiplication cannot overflow. "12abc" gives 12 and "-3" gives 0.
    if (c < '0' || c > '9' || number > (1LL << 40)) break;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The encoding is fixed because ReadText has already produced UTF-8, whatever the document's own
// declaration says. A failed parse can leave a partial tree in `doc`, which the callers drop.
bool ParseXmlText(const std::string& text, pugi::xml_document& doc) {
  return static_cast<bool>(doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
}

std::string AttributeNoCase(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute attribute : node.attributes())
    if (vxm::EqualsNoCase(attribute.name(), name)) return attribute.value();
  return std::string();
}

bool IsElement(const pugi::xml_node& node, std::string_view name) {
  return node.type() == pugi::node_element && vxm::EqualsNoCase(node.name(), name);
}

// Steps over text and comments between elements. At the end it gives a null node, for which
// IsElement is false.
pugi::xml_node NextElement(pugi::xml_node node) {
  for (node = node.next_sibling(); node && node.type() != pugi::node_element; node = node.next_sibling()) {
  }
  return node;
}

// One track dictionary's entry: the "string" after its "Location" key.
void AppendTrack(const pugi::xml_node& track, const std::string& charset, CPlaylistReader::EntryList& entries) {
  std::string location;
  for (pugi::xml_node child = track.first_child(); child; child = child.next_sibling()) {
    if (!IsElement(child, "key") || !vxm::EqualsNoCase(CXmlNoCase::Text(child), "Location")) continue;
    const pugi::xml_node value = NextElement(child);
    if (IsElement(value, "string")) location = CXmlNoCase::Text(value);
    // The first "Location" key decides, even when no "string" follows it.
    break;
  }
  // A track without a location still gets an entry, with an empty Location, whereas a track whose
  // location is refused below gets none.
  if (location.empty()) {
    Append(entries, std::string());
    return;
  }
  if (auto path = vxm::ResolveITunesLocation(location, charset)) Append(entries, std::move(*path));
}

}  // namespace

bool CPlaylistReader::ReadText(const std::string& path, int codePage, const char* reader, std::string& text) {
  text.clear();
  std::string bytes;
  if (!ReadBytes(path, reader, bytes)) return false;
  // A failed conversion still returns true: the file was read, and the cleared text makes the
  // callers find no entries.
  if (!vxm::ConvertToUtf8(bytes, vxm::CodePageName(codePage), text)) text.clear();
  // Comes after the conversion because the mark is compared as UTF-8 bytes.
  DropByteOrderMark(text);
  return true;
}

bool CPlaylistReader::ParsePlaylist(const std::string& path, int codePage, EntryList& entries) {
  const std::string extension = vxm::ToLowerAscii(vxm::Extension(path));
  if (extension == "xml") return ParseXML(path, codePage, entries);
  if (extension == "m3u") return ParseM3U(path, codePage, entries);
  if (extension == "pls") return ParsePLS(path, entries);
  if (extension == "wpl") return ParseWPL(path, codePage, entries);
  return true;
}

bool CPlaylistReader::ParseM3U(const std::string& path, int codePage, EntryList& entries) {
  std::string text;
  if (!ReadText(path, codePage, "ParseM3U", text)) return false;
  for (const std::string& piece : vxm::Split(text, '\n')) {
    const std::string line = vxm::Trim(piece);
    if (line.empty()) continue;
    LOG_VXMM(LOG_INFO, "Reading: %s", line.c_str());
    if (line[0] == '#' || line.find("://") != std::string::npos) continue;
    // AppendResolved reports nothing back; a longer list shows that the entry was accepted, and
    // back() is then that entry.
    const size_t before = entries.size();
    AppendResolved(entries, path, line);
    if (entries.size() > before) LOG_VXMM(LOG_INFO, "Item path: %s", entries.back()->Location.c_str());
  }
  return true;
}

bool CPlaylistReader::ParsePLS(const std::string& path, EntryList& entries) {
  std::string bytes;
  if (!ReadBytes(path, "ParsePLS", bytes)) return false;
  std::string text;
  if (vxm::IsValidUtf8(bytes))
    text = std::move(bytes);
  else if (!vxm::ConvertToUtf8(bytes, vxm::CodePageName(0), text))
    return true;
  DropByteOrderMark(text);
  const auto values = ReadIniSection(text, "Playlist");
  const auto count = values.find("numberofentries");
  // A missing count, or one that does not begin with a digit, gives 0 and so no entries, even when
  // file keys are present.
  const long long number = count == values.end() ? 0 : LeadingNumber(count->second);
  if (number < 1) return true;
  // Only the keys present are visited, in number order: a huge count costs nothing.
  std::map<long long, const std::string*> files;
  // `values` is sorted as text, with "file10" before "file2", hence the second map keyed by
  // number. Its pointers stay valid because `values` is not changed after this.
  for (const auto& [key, value] : values) {
    long long index = 0;
    // The comparison with to_string accepts just the plain spelling: "file2" passes and "file02"
    // does not, so two keys cannot claim one index. With numberofentries=3, "file4" is left out.
    if (key.size() > 4 && key.compare(0, 4, "file") == 0 && vxm::ParseInt64(key.substr(4), index) &&
        index >= 1 && index <= number && key.substr(4) == std::to_string(index))
      files.emplace(index, &value);
  }
  for (const auto& [index, value] : files)
    if (!value->empty()) AppendResolved(entries, path, *value);
  return true;
}

bool CPlaylistReader::ParseWPL(const std::string& path, int codePage, EntryList& entries) {
  std::string text;
  if (!ReadText(path, codePage, "ParseWPL", text)) return false;
  pugi::xml_document doc;
  if (text.empty() || !ParseXmlText(text, doc)) return true;
  const pugi::xml_node seq = CXmlNoCase::Child(CXmlNoCase::Child(CXmlNoCase::Root(doc, {"smil"}), "body"), "seq");
  for (const pugi::xml_node& media : CXmlNoCase::Children(seq, "media"))
    AppendResolved(entries, path, AttributeNoCase(media, "src"));
  return true;
}

bool CPlaylistReader::ParseXML(const std::string& path, int codePage, EntryList& entries) {
  std::string text;
  if (!ReadText(path, codePage, "ParseXML", text)) return false;
  pugi::xml_document doc;
  if (text.empty() || !ParseXmlText(text, doc)) return true;
  const std::string charset = vxm::CodePageName(codePage);
  // The first element at the top level serves as the root; its name is not checked.
  pugi::xml_node root = doc.first_child();
  while (root && root.type() != pugi::node_element) root = root.next_sibling();
  for (const pugi::xml_node& dict : CXmlNoCase::Children(root, "dict")) {
    bool tracksFollow = false;
    for (pugi::xml_node child = dict.first_child(); child; child = child.next_sibling()) {
      // The flag stays set for the rest of this dict: a "dict" before the "Tracks" key is passed
      // over, and one after it is taken as a container of tracks.
      if (IsElement(child, "key") && vxm::EqualsNoCase(CXmlNoCase::Text(child), "Tracks")) tracksFollow = true;
      if (!tracksFollow || !IsElement(child, "dict")) continue;
      for (const pugi::xml_node& track : CXmlNoCase::Children(child, "dict")) AppendTrack(track, charset, entries);
    }
  }
  return true;
}
