// The playlist readers on small files of each kind made in the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/scan/PlaylistPath.h"
#include "core/scan/PlaylistReader.h"
#include "support/TestEnv.h"

namespace {

// Read writes a list, parses it and returns just the locations, in entry order. Relative entries
// resolve against the lists folder, so "../" leads to Root().
class PlaylistReaderTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    std::filesystem::create_directories(Lists());
  }
  // Writes `text` as `name` in the test folder and reads it with `codePage`.
  std::vector<std::string> Read(const std::string& name, const std::string& text, int codePage = 65001,
                                bool* readable = nullptr) {
    const std::string path = Root() + "lists/" + name;
    vxmtest::WriteFile(path, text);
    CPlaylistReader::EntryList entries;
    const bool ok = CPlaylistReader::ParsePlaylist(path, codePage, entries);
    // Tells an unreadable file from one that merely has no entries, as both return an empty
    // vector.
    if (readable) *readable = ok;
    std::vector<std::string> locations;
    for (const auto& entry : entries) locations.push_back(entry->Location);
    return locations;
  }
  std::string Lists() const { return Root() + "lists/"; }
};

TEST_F(PlaylistReaderTest, M3uSkipsCommentsUrlsAndWindowsPathsAndKeepsOrder) {
  // Ten lines leave four entries. Comments, the blank line, the URL, the drive path and the server
  // share are dropped; outer spaces are trimmed, a single leading backslash means the root, and
  // the last line counts without a line end.
  const std::string text =
      "#EXTM3U\r\n#EXTINF:123,Artist - Title\r\nmusic\\a.mp3\r\n\r\nhttp://radio.example/stream\r\n"
      "  ../Music/b.mp3  \r\ne:\\x.mp3\r\n\\\\server\\share\\y.mp3\r\n\\Music\\c.mp3\r\n/abs/d e.mp3";
  EXPECT_EQ(Read("a.m3u", text),
            (std::vector<std::string>{Lists() + "music/a.mp3", Root() + "Music/b.mp3", "/Music/c.mp3",
                                      "/abs/d e.mp3"}));
  std::string lf = text;
  // Line ends must not matter: the same list with bare LF has to give the same entries.
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
  EXPECT_EQ(Read("b.m3u", lf), Read("a.m3u", text));
}

TEST_F(PlaylistReaderTest, CodePagesAndByteOrderMark) {
  const std::string ansi = "caf\xE9.mp3\n";
  EXPECT_TRUE(Read("w.m3u", ansi, 65001).empty());  // not UTF-8: no entries
  // Locations come back as UTF-8 whatever the list's encoding: E9 turns into C3 A9.
  EXPECT_EQ(Read("w.m3u", ansi, 0), std::vector<std::string>{Lists() + "caf\xC3\xA9.mp3"});
  // The mark must be stripped, or it would become part of the first file name.
  EXPECT_EQ(Read("bom.m3u", "\xEF\xBB\xBFsong.mp3\n"), std::vector<std::string>{Lists() + "song.mp3"});
}

TEST_F(PlaylistReaderTest, PlsFollowsIniRulesAndSkipsGaps) {
  // Only [playlist] counts, keys ignore case, quotes are removed and the first File1 beats the
  // later one. File2 is absent without ending the list, File4 is a URL, and File9 lies beyond the
  // count of 4.
  const std::string text =
      "; comment\n[other]\nFile1=/wrong.mp3\n[playlist]\r\nnumberofentries = 4\r\nFILE1 = \"one.mp3\"\r\n"
      "Title1=One\r\nFile3=/abs/three.mp3\r\nFile4=http://x/y.mp3\r\nFile9=/nine.mp3\r\nFile1=/dup.mp3\r\n";
  EXPECT_EQ(Read("a.pls", text), (std::vector<std::string>{Lists() + "one.mp3", "/abs/three.mp3"}));
  // The count does not fit in 32 bits, and the one real entry must still be found.
  EXPECT_TRUE(Read("b.pls", "[playlist]\nNumberOfEntries=999999999999\nFile2=/x.mp3\n").size() == 1);
  // Without NumberOfEntries no entry is read.
  EXPECT_TRUE(Read("c.pls", "[playlist]\nFile1=/x.mp3\n").empty());
}

TEST_F(PlaylistReaderTest, WplTakesMediaElementsOfTheSequence) {
  // Element and attribute names ignore case, so MEDIA SRC counts; ref elements and URLs do not.
  const std::string text =
      "<?wpl version=\"1.0\"?><SMIL><head><title>x</title></head><Body><seq>"
      "<media src=\"..\\Music\\a.mp3\"/><ref src=\"/other.mp3\"/><MEDIA SRC=\"/abs/b.mp3\"/>"
      "<media src=\"http://x/y.mp3\"/></seq></Body></SMIL>";
  EXPECT_EQ(Read("a.wpl", text), (std::vector<std::string>{Root() + "Music/a.mp3", "/abs/b.mp3"}));
  EXPECT_TRUE(Read("b.wpl", "<smil><body></body></smil>").empty());
  EXPECT_TRUE(Read("c.wpl", "not xml <<").empty());
}

TEST_F(PlaylistReaderTest, ITunesLibraryLocations) {
  // Four tracks give three entries: tracks 2 and 3 together leave just one, with an empty
  // location. Percent escapes are decoded in the file URL, whereas the plain path keeps its
  // percent signs and plus.
  const std::string text =
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Major Version</key><integer>1</integer>"
      "<key>Tracks</key><dict>"
      "<key>1</key><dict><key>Name</key><string>A</string><key>Location</key>"
      "<string>file://localhost/home/me/My%20Music/a%C3%A9.mp3</string></dict>"
      "<key>2</key><dict><key>Name</key><string>Stream</string></dict>"
      "<key>3</key><dict><key>location</key><string>file://localhost/C:/Music/b.mp3</string></dict>"
      "<key>4</key><dict><key>Location</key><string>/plain/50%+x%zz.mp3</string></dict>"
      "</dict><key>Playlists</key><array><dict><key>Name</key><string>L</string></dict></array>"
      "</dict></plist>";
  EXPECT_EQ(Read("Library.XML", text),
            (std::vector<std::string>{"/home/me/My Music/a\xC3\xA9.mp3", "", "/plain/50%+x%zz.mp3"}));
}

TEST_F(PlaylistReaderTest, UnreadableAndUnknownFiles) {
  CPlaylistReader::EntryList entries;
  EXPECT_FALSE(CPlaylistReader::ParsePlaylist(Lists() + "missing.m3u", 65001, entries));
  EXPECT_FALSE(CPlaylistReader::ParsePlaylist(Lists() + "missing.pls", 65001, entries));
  bool readable = false;
  EXPECT_TRUE(Read("empty.m3u", "", 65001, &readable).empty());
  EXPECT_TRUE(readable);
  // An unknown extension gives no entries, even though the line would be a valid M3U path.
  EXPECT_TRUE(Read("list.txt", "/a.mp3\n", 65001, &readable).empty());
  // The two failed calls above must leave the caller's list untouched.
  EXPECT_TRUE(entries.empty());
}

TEST(PlaylistPath, NormalizeAndDecode) {
  // "." and the doubled slash vanish and ".." removes b; in the next case ".." at the root has
  // nothing to remove and stays there.
  EXPECT_EQ(vxm::NormalizePath("/a/./b//../c"), "/a/c");
  EXPECT_EQ(vxm::NormalizePath("/../x"), "/x");
  // %2F becomes a slash, while "%2x" is not hexadecimal and the final "%" has no digits, so both
  // stay as written.
  EXPECT_EQ(vxm::PercentDecode("a%2Fb%2x%"), "a/b%2x%");
  // An overlong entry gives no path at all rather than a shortened one.
  EXPECT_FALSE(vxm::ResolvePlaylistEntry("/l/p.m3u", std::string(5000, 'a')).has_value());
}

}  // namespace
