// Per-file processing with real media: what it finds beside a file without
// regard to letter case (side pictures, ".mta" files, the artwork folder),
// what it keeps when the disk cannot be read, and what a re-read's streams, a
// picture's own date and the name a lookup searches for become.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "core/db/DBConfig.h"
#include "common/PathUtils.h"
#include "core/db/DBLibraryConnection.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFile.h"
#include "support/ExifFixtures.h"
#include "scan/FileQueueEnv.h"

namespace fs = std::filesystem;

namespace {

class ProcessFile : public CFileQueueEnv {
protected:
  int64_t Thumbnail(int64_t id) { return QueryMain("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(id)); }
  int64_t Status(int64_t id) { return Query("SELECT Status FROM ItemsToProcess WHERE ItemID=" + std::to_string(id)); }
  // A copy of a 64x48 video (no title tag) at `name` below the media folder.
  std::string Video(const std::string& name) {
    if (m_video.empty()) m_video = vxmtest::MakeVideo(Root(), "plain.avi", 2);
    return Place(m_video, name);
  }
  // A copy of an MP3 without a cover.
  std::string Song(const std::string& name) {
    if (m_song.empty()) m_song = vxmtest::MakeMp3(Root(), "plain.mp3");
    return Place(m_song, name);
  }
  // A copy of a 64x48 JPEG.
  std::string Picture(const std::string& name) {
    if (m_picture.empty()) m_picture = vxmtest::MakeJpeg(Root(), "side.jpg");
    return Place(m_picture, name);
  }
  std::string Place(const std::string& source, const std::string& name) {
    fs::create_directories(fs::path(m_media + name).parent_path());
    return Copy(source, name);
  }
  static bool SetConfig(const std::string& sql) {
    CDBConfig* config = CDBConfig::GetDB(true, false);
    return config && config->IsOpen() &&
           CDBFuncs::SQLExecute(config->Handle(), sql.c_str()) == SQLITE_DONE;
  }
  // Runs a queue over the files added by `add` until every row is done or failed.
  void Process(const std::function<void(CThreadProcessFiles&)>& add) {
    CThreadProcessFiles files(true, nullptr, nullptr);
    add(files);
    ASSERT_EQ(files.Start(), 0);
    ASSERT_TRUE(QueueSettled(files, 60000));
  }

  std::string m_video, m_song, m_picture;
};

TEST_F(ProcessFile, SideFilesMatchWithoutRegardToCase) {
  CDBUpdateFolderSettings settings = DefaultSettings();
  settings.Setting5 = true;                          // side pictures for videos
  settings.Setting9 = FOLDER_NO_FRAME_THUMBNAILS;    // a thumbnail only from a side picture
  ASSERT_TRUE(SetConfig("UPDATE Folders SET PathToArtwork='" + m_media + "art/'"));
  struct SCase {
    const char* media;
    const char* picture;  // beside it unless it names another folder; "" for none
    bool found;
  };
  const SCase cases[] = {
      {"a/Film.avi", "a/film.JPG", true},
      {"b/Song.mp3", "b/COVER.JPG", true},
      {"c/Song.mp3", "c/Folder.Png", true},
      {"d/Song.mp3", "d/front.JPG", true},
      {"e/Clip.avi", "art/clip.Jpg", true},  // the artwork folder itself
      {"f/Other.avi", "Other.jpg", false},   // never the artwork folder's parent
      {"g/Song.mp3", "", false},
  };
  std::vector<int64_t> ids;
  Process([&](CThreadProcessFiles& files) {
    for (const SCase& c : cases) {
      if (*c.picture) {
        ASSERT_FALSE(Picture(c.picture).empty());
      }
      const std::string media = vxm::FileName(c.media) == "Song.mp3" ? Song(c.media) : Video(c.media);
      ASSERT_FALSE(media.empty());
      ids.push_back(Add(media, files, settings));
    }
    vxmtest::WriteFile(m_media + "a/FILM.Mta", "<mta/>");
  });
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Thumbnail(ids[i]) > 0, cases[i].found) << cases[i].media;
  EXPECT_EQ(QueryMain("SELECT COUNT(*) FROM ExternalFilesToFiles WHERE ExternalType=16 AND FileID=" +
                      std::to_string(ids[0]) + " AND ExternalPath='" + m_media + "a/FILM.Mta'"),
            1);
}

// A frame is grabbed only from a file with a picture or video stream: a song
// without a cover starts no ffmpeg run, a covered song keeps its own picture.
// A video's frame is decoded in the process; only frames it cannot read (a
// palette) go to the ffmpeg program.
TEST_F(ProcessFile, FrameRunsOnlyWhereThereIsAPicture) {
  const std::string bin = Root() + "bin/";
  const std::string runs = Root() + "ffmpeg.runs";
  fs::create_directories(bin);
  ASSERT_TRUE(vxmtest::WriteFile(bin + "ffmpeg", "#!/bin/sh\necho \"$@\" >> '" + runs + "'\nexec ffmpeg \"$@\"\n"));
  ASSERT_EQ(chmod((bin + "ffmpeg").c_str(), 0700), 0);
  ASSERT_TRUE(SetConfig("UPDATE Folders SET PathToTranscoders='" + bin + "'"));
  CDBLibraryConnection::ResetForTest();  // the helpers read the transcoders folder again
  const std::string plain = Song("plain/Song.mp3"), covered = CoveredMp3("Covered.mp3"), film = Video("film/Film.avi");
  const std::string palette = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=s=64x48:r=5:d=2", "-pix_fmt", "pal8", "-c:v", "png"}, m_media, "Palette.avi");
  ASSERT_FALSE(plain.empty() || covered.empty() || film.empty() || palette.empty());
  std::map<std::string, int64_t> ids;
  Process([&](CThreadProcessFiles& files) {
    for (const std::string& path : {plain, covered, film, palette}) ids[path] = Add(path, files);
  });
  const auto ranFor = [&](const std::string& path) {
    return vxmtest::ReadFile(runs).find("file:" + path) != std::string::npos;
  };
  EXPECT_FALSE(ranFor(plain));
  EXPECT_EQ(Thumbnail(ids[plain]), 0);
  EXPECT_TRUE(Logged("Unable to generate thumbnail for file: " + plain, LOG_SEVERE));
  EXPECT_FALSE(ranFor(covered));  // its tag picture
  EXPECT_EQ(QueryMain("SELECT Origin FROM Thumbnails WHERE ID=" + std::to_string(Thumbnail(ids[covered]))), 1);
  EXPECT_FALSE(ranFor(film));
  EXPECT_GT(Thumbnail(ids[film]), 0);
  EXPECT_TRUE(ranFor(palette));  // the counter sees the runs that are made
  EXPECT_GT(Thumbnail(ids[palette]), 0);
}

// Only a file known to be gone leaves the library: any other error on the
// disk fails the row and keeps the file.
TEST_F(ProcessFile, UnreadableFileFailsAndStays) {
  struct SCase {
    const char* name;
    std::function<void(const std::string&)> spoil;
  };
  std::vector<SCase> cases = {
      // A link to itself: ELOOP, neither ENOENT nor ENOTDIR, even for root.
      {"loop.jpg",
       [](const std::string& path) { fs::remove(path), fs::create_symlink(fs::path(path).filename(), path); }},
  };
  if (geteuid() != 0)  // permissions do not bite for root
    cases.push_back({"locked/x.jpg", [](const std::string& path) {
                       chmod(fs::path(path).parent_path().c_str(), 0);
                     }});
  std::vector<int64_t> ids;
  Process([&](CThreadProcessFiles& files) {
    for (const SCase& c : cases) {
      const std::string path = Picture(c.name);
      ids.push_back(Add(path, files));
      c.spoil(path);
    }
  });
  chmod((m_media + "locked").c_str(), 0700);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Status(ids[i]), 6) << cases[i].name;
    EXPECT_EQ(QueryMain("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(ids[i])), 1) << cases[i].name;
  }
  EXPECT_TRUE(Logged("File cannot be read on disk", LOG_SEVERE));
  EXPECT_FALSE(Logged("File not found on disk"));
}

// An "update existing files" re-read stores the streams it has read.
TEST_F(ProcessFile, ReReadStoresItsStreams) {
  const std::string path = Video("clip.avi");
  ASSERT_FALSE(path.empty());
  int64_t id = 0;
  Process([&](CThreadProcessFiles& files) { id = Add(path, files); });
  const std::string width = "SELECT Width FROM FileStreams WHERE Type=11 AND FileID=" + std::to_string(id);
  ASSERT_EQ(QueryMain(width), 64);
  const std::string wider = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=96x64:rate=1:duration=2", "-c:v", "mpeg4"}, Root(), "wider.avi");
  ASSERT_FALSE(wider.empty());
  fs::copy_file(wider, path, fs::copy_options::overwrite_existing);
  CDBUpdateFolderSettings update = DefaultSettings();
  update.Setting3 = true;
  Process([&](CThreadProcessFiles& files) { files.AddItem(id, path, 11, 0, 0, true, update); });
  EXPECT_EQ(QueryMain("SELECT COUNT(*) FROM FileStreams WHERE Type=11 AND FileID=" + std::to_string(id)), 1);
  EXPECT_EQ(QueryMain(width), 96);
  EXPECT_EQ(QueryMain("SELECT Height FROM FileStreams WHERE Type=11 AND FileID=" + std::to_string(id)), 64);
}

// A photo's Exif date is its date; a photo without one takes the file's times.
TEST_F(ProcessFile, PictureKeepsItsOwnDate) {
  const std::string bare = Picture("bare.jpg");
  const std::string jpeg = vxmtest::ReadFile(bare);
  ASSERT_FALSE(jpeg.empty());
  const std::string dated = m_media + "dated.jpg";
  ASSERT_TRUE(vxmtest::WriteFile(
      dated, vxmtest::JpegWithExif(jpeg, {{0x0132, 2, 20, std::string("2001:02:03 04:05:06\0", 20)}})));
  int64_t datedId = 0, bareId = 0;
  Process([&](CThreadProcessFiles& files) {
    datedId = Add(dated, files);
    bareId = Add(bare, files);
  });
  const auto row = [&](const char* column, int64_t id) {
    return QueryMain(std::string("SELECT ") + column + " FROM Files WHERE ID=" + std::to_string(id));
  };
  EXPECT_EQ(row("CAST(DateCreated AS INTEGER)", datedId), 36925);  // 2001-02-03
  EXPECT_EQ(row("Year", datedId), 2001);
  EXPECT_EQ(row("Month", datedId), 2);
  EXPECT_GT(row("DateModified", datedId), 40000);  // the file's own time
  EXPECT_GT(row("Year", bareId), 2020);
  EXPECT_GT(row("DateCreated", bareId), 40000);
}

// A video without a title is looked up by its name when that is longer than
// four characters (not bytes); a DVD-Video title by its disc's name, and it
// keeps its own title when titles come from names.
TEST_F(ProcessFile, LookupNames) {
  const std::string kFour = "abcd.avi", kFourBytesTwice = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.avi",
                    kFive = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9z.avi";
  CDBUpdateFolderSettings settings = DefaultSettings();
  settings.Setting9 = FOLDER_ONLINE_VIDEO | FOLDER_NO_FRAME_THUMBNAILS;
  CDBUpdateFolderSettings fromNames = settings;
  fromNames.Setting9 |= FOLDER_NO_METADATA_TITLE;
  std::string disc = vxmtest::MakeDvd(Root(), 2);
  if (!disc.empty()) {
    fs::rename(Root() + "dvd", m_media + "Summer Holiday");
    disc = m_media + "Summer Holiday/VIDEO_TS/VIDEO_TS.IFO";
  }
  std::map<std::string, int64_t> ids;
  Process([&](CThreadProcessFiles& files) {
    for (const std::string& name : {kFour, kFourBytesTwice, kFive}) ids[name] = Add(Video(name), files, settings);
    if (!disc.empty()) ids["disc"] = Add(disc, files, fromNames);
  });
  const auto lookup = [&](const std::string& name) {
    CDBStatement st(Helper().Handle(), ("SELECT FileTitle FROM OnlineQueue WHERE FileID=" +
                                        std::to_string(ids[name])).c_str());
    return st.Step() == SQLITE_ROW ? st.ColumnText(0) : std::string("(none)");
  };
  EXPECT_EQ(lookup(kFour), "(none)");
  EXPECT_EQ(lookup(kFourBytesTwice), "(none)");  // four characters in eight bytes
  EXPECT_EQ(lookup(kFive), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9z");
  if (disc.empty()) GTEST_SKIP() << "dvdauthor missing";
  EXPECT_EQ(lookup("disc"), "Summer Holiday");
  std::unique_ptr<CDBItemFile> title;
  ASSERT_TRUE(m_db->GetItemFile(ids["disc"], title) && title);
  EXPECT_EQ(title->Title, "Summer Holiday (main title)");
}

}  // namespace

// A song's date is its tag's: the first day of a tagged year or month, the
// day as tagged when the tag holds one; without a date tag the file's own.
TEST_F(ProcessFile, SongDateComesFromItsTag) {
  const struct {
    const char* name;
    std::vector<std::string> tags;  // ffmpeg options
    int64_t date;                   // YYYYMMDDHHMMSS, 0 for the file's own
    int year, month;
  } cases[] = {
      {"year.mp3", {"-metadata", "date=1971", "-id3v2_version", "3"}, 19710101000000, 1971, 1},
      {"day-v23.mp3", {"-metadata", "date=1984-05-12", "-id3v2_version", "3"}, 19840512000000, 1984, 5},
      {"day-v24.mp3", {"-metadata", "date=1984-05-12"}, 19840512000000, 1984, 5},
      {"year.flac", {"-metadata", "DATE=1999", "-c:a", "flac"}, 19990101000000, 1999, 1},
      {"bare.mp3", {}, 0, 0, 0},
  };
  std::vector<int64_t> ids;
  for (const auto& c : cases) {
    std::vector<std::string> options{"-f", "lavfi", "-i", "sine=duration=1"};
    options.insert(options.end(), c.tags.begin(), c.tags.end());
    ASSERT_FALSE(vxmtest::MakeWithFfmpeg(options, m_media, c.name).empty()) << c.name;
  }
  Process([&](CThreadProcessFiles& files) {
    for (const auto& c : cases) ids.push_back(Add(m_media + c.name, files));
  });
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string where = " FROM Files WHERE ID=" + std::to_string(ids[i]);
    const int64_t date =
        QueryMain("SELECT CAST(strftime('%Y%m%d%H%M%S', DateCreated + 2415018.5) AS INTEGER)" + where);
    if (cases[i].date != 0) {
      EXPECT_EQ(date, cases[i].date) << cases[i].name;
      EXPECT_EQ(QueryMain("SELECT Year" + where), cases[i].year) << cases[i].name;
      EXPECT_EQ(QueryMain("SELECT Month" + where), cases[i].month) << cases[i].name;
    } else {
      EXPECT_EQ(QueryMain("SELECT Year" + where), local.tm_year + 1900) << cases[i].name << " " << date;
    }
  }
}
