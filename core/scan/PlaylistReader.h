#pragma once
// The readers of external playlist files: m3u, pls, wpl/smil and the iTunes
// library XML. Each appends the entries it finds, in file order, to `entries`
// and returns false only when the file could not be read at all (an empty or
// unparsable file is read: it just has no entries). Any thread.
#include <memory>
#include <string>
#include <vector>

#include "core/library/ExternalPlaylistItem.h"

class CPlaylistReader {
public:
  using EntryList = std::vector<std::unique_ptr<CExternalPlaylistItem>>;
  // Files above this size are not read.
  static constexpr size_t kMaxFileSize = 256u << 20;

  // Chooses the reader by the extension (".xml", ".m3u", ".pls", ".wpl", any
  // case); another extension gives no entries. `codePage`: Windows code page
  // of the m3u, wpl and iTunes text (65001 UTF-8, 0 WINDOWS-1252).
  static bool ParsePlaylist(const std::string& path, int codePage, EntryList& entries);
  static bool ParseM3U(const std::string& path, int codePage, EntryList& entries);
  // Read by the INI rules; its text is UTF-8 when valid, else WINDOWS-1252.
  static bool ParsePLS(const std::string& path, EntryList& entries);
  static bool ParseWPL(const std::string& path, int codePage, EntryList& entries);
  static bool ParseXML(const std::string& path, int codePage, EntryList& entries);

  // The file's bytes as UTF-8 text in `codePage` (a leading UTF-8 byte-order
  // mark dropped); `text` is empty when the bytes are not valid in it. False
  // (logged under `reader`) when the file cannot be read.
  static bool ReadText(const std::string& path, int codePage, const char* reader, std::string& text);
};
