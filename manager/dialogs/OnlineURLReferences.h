#pragma once
// Readers of the reference and playlist files an online URL may turn out to
// be (ASX, INI/PLS, WPL/SMIL, M3U). Each appends the network addresses it
// finds (http, https and the stream schemes an online item may use; never a
// local file) to `urls`. A file that cannot be read adds nothing. Any thread.
#include <string>
#include <vector>

class COnlineURLReferences {
public:
  using URLList = std::vector<std::string>;

  // ASX: "entry"/"ref" addresses. `title` becomes the last top-level title, else
  // the first entry title ("" when none); `description` the first entry
  // abstract when it is still empty. False when the file is no XML document.
  static bool ParseASX(const std::string& path, URLList& urls, std::string& title, std::string& description);
  // INI/PLS: "file1", "file2" of [playlist] and "ref1", "ref2" of [reference],
  // each unless it equals `testedURL` ignoring case.
  static void ParseINI(const std::string& path, const std::string& testedURL, URLList& urls);
  // WPL/SMIL: the first "media" of each "seq" of the body; `title` the head's title.
  static bool ParseWPL(const std::string& path, URLList& urls, std::string& title);
  // M3U: every line that is not empty, not a comment and holds an address;
  // a leading byte-order mark is dropped.
  static void ParseM3U(const std::string& path, URLList& urls);

  // Whether `text` is an address these readers offer.
  static bool IsCandidate(const std::string& text);
};
