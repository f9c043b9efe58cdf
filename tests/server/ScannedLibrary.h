#pragma once
// A small library for the program tests that scan it: songs in artist and
// album folders tagged with a few artists, albums, genres and years (every
// other one with a cover), and pictures; the first-run folders for it; what a
// library holds once its scan has settled, to compare two scans of the same
// files. The databases are read on connections of the test's own.
#include <sqlite3.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBHelper.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

namespace servertest {

// Rows of `sql` on the database file at `path` (every column joined by '|');
// empty when it cannot be read.
inline std::vector<std::string> Rows(const std::string& path, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
          const unsigned char* text = sqlite3_column_text(st, i);
          row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(row);
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  return rows;
}

// One number from the database file at `path` (-1 when it cannot be read).
inline int64_t Count(const std::string& path, const std::string& sql) {
  const std::vector<std::string> rows = Rows(path, sql);
  return rows.empty() || rows[0].empty() ? -1 : std::stoll(rows[0]);
}

// What a settled library holds, without its IDs.
struct SLibraryPrint {
  std::set<std::string> files;    // paths
  std::set<std::string> folders;  // "Type:Title/Type:Title..." from a root
  std::set<std::string> links;    // "file path -> folder"
  int64_t thumbnails = 0;         // Thumbnails rows
  int64_t withThumbnail = 0;      // files whose thumbnail is stored
};

inline SLibraryPrint PrintOf(const std::string& mainDb) {
  SLibraryPrint print;
  for (const std::string& path : Rows(mainDb, "SELECT Path FROM Files")) print.files.insert(path);
  std::map<std::string, std::string> folderPaths;
  for (const std::string& row :
       Rows(mainDb, "WITH RECURSIVE p(ID, Path) AS (SELECT ID, Type||':'||Title FROM Folders WHERE ParentID NOT IN "
                    "(SELECT ID FROM Folders) UNION ALL SELECT f.ID, p.Path||'/'||f.Type||':'||f.Title FROM Folders f "
                    "JOIN p ON f.ParentID=p.ID) SELECT ID, Path FROM p")) {
    const size_t bar = row.find('|');
    folderPaths[row.substr(0, bar)] = row.substr(bar + 1);
    print.folders.insert(row.substr(bar + 1));
  }
  for (const std::string& row :
       Rows(mainDb, "SELECT Files.Path, FolderID FROM FilesToFolders JOIN Files ON Files.ID=FilesToFolders.FileID")) {
    const size_t bar = row.rfind('|');
    print.links.insert(row.substr(0, bar) + " -> " + folderPaths[row.substr(bar + 1)]);
  }
  print.thumbnails = Count(mainDb, "SELECT COUNT(*) FROM Thumbnails");
  print.withThumbnail = Count(mainDb, "SELECT COUNT(*) FROM Files WHERE ThumbnailID IN (SELECT ID FROM Thumbnails)");
  return print;
}

// What one print holds that the other lacks, a few of each, for a failure message.
inline std::string Differences(const SLibraryPrint& expected, const SLibraryPrint& actual) {
  std::string text;
  const auto compare = [&text](const char* what, const std::set<std::string>& a, const std::set<std::string>& b) {
    int shown = 0;
    for (const std::string& item : a)
      if (!b.count(item) && shown++ < 5) text += std::string("missing ") + what + ": " + item + "\n";
    shown = 0;
    for (const std::string& item : b)
      if (!a.count(item) && shown++ < 5) text += std::string("extra ") + what + ": " + item + "\n";
  };
  compare("file", expected.files, actual.files);
  compare("folder", expected.folders, actual.folders);
  compare("link", expected.links, actual.links);
  return text;
}

// The path of song `i` below root/music/Artist N/Album N/.
inline std::string SongPath(const std::string& root, int i) {
  return root + "music/Artist " + std::to_string(i % 4) + "/Album " + std::to_string(i % 8) + "/Song " +
         std::to_string(i) + ".mp3";
}

// Songs `from` to `from + count - 1`, tagged (every other one with a cover),
// from the two songs MakeLibrary made in root; false when one cannot be made.
inline bool AddSongs(const std::string& root, int from, int count) {
  for (int i = from; i < from + count; ++i) {
    const std::string song = SongPath(root, i);
    std::filesystem::create_directories(std::filesystem::path(song).parent_path());
    std::filesystem::copy_file(root + (i % 2 ? "covered.mp3" : "plain.mp3"), song);
    TagLib::FileRef file(song.c_str());
    if (file.isNull() || !file.tag()) return false;
    file.tag()->setTitle("Song " + std::to_string(i));
    file.tag()->setArtist("Artist " + std::to_string(i % 4));
    file.tag()->setAlbum("Album " + std::to_string(i % 8));
    file.tag()->setGenre("Genre " + std::to_string(i % 5));
    file.tag()->setYear(1990 + i % 10);
    file.tag()->setTrack(i % 12 + 1);
    if (!file.save()) return false;
  }
  return true;
}

// Songs below root/music/Artist N/Album N/ and pictures in root/pictures/;
// false when ffmpeg is missing.
inline bool MakeLibrary(const std::string& root, int songs, int pictures) {
  const std::string plain = vxmtest::MakeMp3(root, "plain.mp3");
  const std::string cover = vxmtest::MakeJpeg(root, "cover.jpg");
  const std::string covered = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-i", cover, "-map", "0:a", "-map", "1:v", "-c:a",
       "libmp3lame", "-b:a", "64k", "-c:v", "mjpeg", "-id3v2_version", "3", "-disposition:v", "attached_pic"},
      root, "covered.mp3");
  const std::string picture = vxmtest::MakeJpeg(root, "picture.jpg");
  if (plain.empty() || covered.empty() || picture.empty() || !AddSongs(root, 0, songs)) return false;
  std::filesystem::create_directories(root + "pictures/");
  for (int i = 0; i < pictures; ++i)
    std::filesystem::copy_file(picture, root + "pictures/Picture " + std::to_string(i) + ".jpg");
  return true;
}

// No work of any program waits in the helper database (failed rows aside).
inline bool QueuesEmpty(const std::string& helperDb) {
  return Count(helperDb, "SELECT (SELECT COUNT(*) FROM ItemsToProcess WHERE Status<>6) + (SELECT COUNT(*) FROM "
                         "CriteriaItemsToProcess) + (SELECT COUNT(*) FROM ProcessingFolders)") == 0;
}

// Waits up to `limit` until the library in `dataFolder` holds `files` files
// and its queues have stayed empty for `quiet`.
inline bool ScanSettled(const std::string& dataFolder, int64_t files, std::chrono::seconds limit,
                        std::chrono::milliseconds quiet = std::chrono::milliseconds(3000)) {
  const std::string mainDb = dataFolder + CDB::kFileName, helperDb = dataFolder + CDBHelper::kFileName;
  const auto start = std::chrono::steady_clock::now();
  auto since = start;
  bool settled = false;
  while (std::chrono::steady_clock::now() - start < limit) {
    const bool now = Count(mainDb, "SELECT COUNT(*) FROM Files") == files && QueuesEmpty(helperDb);
    if (now && !settled) since = std::chrono::steady_clock::now();
    settled = now;
    if (settled && std::chrono::steady_clock::now() - since >= quiet) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Polls `done` every 20 ms for up to `limit`.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace servertest
