// Processing with the tags of the probe that added a file stores the rows a
// new read of the file stores, and songs sharing a cover share its thumbnail.
#include <sqlite3.h>

#include "common/PathUtils.h"
#include "core/info/ImageHelper.h"
#include "core/info/FFmpegHelper.h"
#include "core/scan/CoverThumbnails.h"
#include "core/scan/ProbeAhead.h"
#include "scan/FileQueueEnv.h"

namespace {

// Each of the three tests sets a shortcut of the scan beside the plain way and demands the same
// result. Files processed with tags kept from their adding are compared with files read again,
// thumbnails from CCoverThumbnails with a direct ConvertThumbnail, and files read by CProbeAhead
// with ResolveFile. For the first, Stored turns what the database holds of a file into one text
// through Rows, so that two files compare as two strings. The files must have settled in the queue
// before their rows are compared.
class ProbeReuse : public CFileQueueEnv {
protected:
  // Every column of every row `sql` gives, as text, on a connection of the test's own.
  std::string Rows(const std::string& sql) const {
    sqlite3* db = nullptr;
    std::string text;
    // A failed open or prepare gives an empty text, the same as a query without rows. The handle
    // is closed outside this branch because SQLite can hand one out even when the open fails.
    if (sqlite3_open_v2((DataFolder() + CDB::kFileName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      // The queue may be writing through its own connection; this waits up to two seconds for a
      // lock instead of failing at once.
      sqlite3_busy_timeout(db, 2000);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) {
          for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char* value = sqlite3_column_text(st, i);
            // The word keeps a NULL apart from an empty text: the first gives "NULL|", the second
            // just "|".
            text += value ? reinterpret_cast<const char*>(value) : "NULL";
            text += '|';
          }
          text += '\n';
        }
      sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return text;
  }
  // What processing stores of a file: its row but for the names, dates of the
  // copy and thumbnail, its metadata and its streams.
  std::string Stored(int64_t id) const {
    const std::string file = std::to_string(id);
    // Thumbnail IDs may differ between two copies, so only having one is compared. DateCreated
    // counts for Type 11 alone and reads as NULL for the rest. The lists are sorted so that the
    // order in which rows were inserted cannot make equal files differ.
    return Rows("SELECT Type, Subtype, Title, SortTitle, ContainerID, ExtensionID, AlbumID, FileSize, Duration, "
                "Bitrate, CASE WHEN Type=11 THEN DateCreated END, Description, Rating, Parental, Year, Month, "
                "TrackOrder, Advanced, ThumbnailID>0 FROM Files WHERE ID=" + file) +
           Rows("SELECT m.DataType, m.Data FROM MetadataToFiles l JOIN Metadata m ON m.ID=l.DataID WHERE l.FileID=" +
                file + " ORDER BY m.DataType, m.Data") +
           Rows("SELECT Type, Codec, Width, Height, Channels, Samplerate, StreamIndex FROM FileStreams WHERE FileID=" +
                file + " ORDER BY StreamIndex");
  }
};

}  // namespace

TEST_F(ProbeReuse, TagsOfTheAddingProbeGiveTheRowsOfANewRead) {
  // Several values hold separators (A;B, 3/12 and X, Y), so a difference in how the two ways take
  // them apart would show in the rows.
  const std::vector<std::string> tags = {"-metadata", "title=Tagged", "-metadata", "artist=A;B", "-metadata",
                                         "album=Album", "-metadata", "genre=Rock", "-metadata", "track=3/12",
                                         "-metadata", "comment=Note", "-metadata", "album_artist=X, Y"};
  // The tags go behind the last input, where ffmpeg applies them to the output file.
  auto with = [&](std::vector<std::string> options) {
    options.insert(options.end(), tags.begin(), tags.end());
    return options;
  };
  const std::vector<std::string> sources = {
      vxmtest::MakeWithFfmpeg(with({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "libmp3lame", "-id3v2_version", "3"}),
                              Root(), "song.mp3"),
      vxmtest::MakeWithFfmpeg(with({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac"}), Root(), "song.m4a"),
      vxmtest::MakeWithFfmpeg(with({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:d=2", "-f", "lavfi", "-i",
                                    "sine=d=2", "-c:v", "mpeg4", "-c:a", "aac", "-metadata",
                                    "creation_time=2021-03-04T05:06:07Z"}),
                              Root(), "film.mkv"),
  };
  // Both lists follow the order of `sources`, so one index gives the two copies of the same
  // source.
  std::vector<int64_t> read, reused;
  {
    CThreadProcessFiles earlier(true, nullptr, nullptr);  // never started: its rows go to the next queue
    for (const std::string& source : sources) {
      ASSERT_FALSE(source.empty());
      // The prefix lets both copies be in the library together; Stored leaves names out, so it
      // does not disturb the comparison.
      read.push_back(Add(Copy(source, "read-" + vxm::FileName(source)), earlier));
    }
  }
  CThreadProcessFiles files(true, nullptr, nullptr);
  ASSERT_EQ(files.Start(), 0);
  ASSERT_TRUE(QueueSettled(files, 30000));  // these are read again: their tags stayed with the other queue
  // These are added to the queue that also processes them, so the tags their probe left are there
  // to be taken.
  for (const std::string& source : sources) reused.push_back(Add(Copy(source, vxm::FileName(source)), files));
  ASSERT_TRUE(QueueSettled(files, 30000));
  for (size_t i = 0; i < sources.size(); ++i) {
    // Without this check the rows could match merely because the file had been read a second time.
    EXPECT_FALSE(files.TakeProbedTags(reused[i])) << "taken by the processing";
    const std::string expected = Stored(read[i]);
    // Two empty texts would be equal too; finding the title proves that the rows were really read.
    EXPECT_NE(expected.find("Tagged"), std::string::npos) << expected;
    EXPECT_EQ(Stored(reused[i]), expected) << sources[i];
  }
}

TEST_F(ProbeReuse, SameCoverBytesGiveTheSameThumbnailOnce) {
  const std::string cover = vxmtest::ReadFile(vxmtest::MakeJpeg(Root(), "cover.jpg"));
  const std::string other = vxmtest::ReadFile(vxmtest::MakePng(Root(), "other.png"));
  ASSERT_FALSE(cover.empty());
  ASSERT_FALSE(other.empty());
  // The pointer leads into the string, which must outlive the call that uses it.
  const auto bytes = [](const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); };
  CImageHelper image;
  std::unique_ptr<uint8_t[]> direct;
  uint32_t directSize = 0;
  ASSERT_TRUE(image.ConvertThumbnail(bytes(cover), static_cast<uint32_t>(cover.size()), direct, directSize));
  CCoverThumbnails covers;
  // The second round offers the same bytes again and must give the full thumbnail too, in a buffer
  // of its own.
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
    ASSERT_TRUE(covers.Convert(image, bytes(cover), static_cast<uint32_t>(cover.size()), data, size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), size),
              std::string(reinterpret_cast<char*>(direct.get()), directSize));
  }
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  // A different cover through the same object must not get the thumbnail remembered for the first.
  ASSERT_TRUE(covers.Convert(image, bytes(other), static_cast<uint32_t>(other.size()), data, size));
  EXPECT_NE(std::string(reinterpret_cast<char*>(data.get()), size),
            std::string(reinterpret_cast<char*>(direct.get()), directSize));
  const std::string broken = "not a picture";
  // Earlier successes must not turn unreadable bytes into a picture.
  EXPECT_FALSE(covers.Convert(image, bytes(broken), static_cast<uint32_t>(broken.size()), data, size));
}

TEST_F(ProbeReuse, FilesReadAheadResolveAsTheWalkWould) {
  const std::string broken = m_media + "broken.mp3";
  ASSERT_TRUE(vxmtest::WriteFile(broken, "not a song"));
  // A covered song, a picture and a text with a song's extension: the failing file must come out
  // the same both ways too.
  const std::vector<std::string> paths = {CoveredMp3("ahead.mp3"), Jpeg("ahead.jpg"), broken};
  CProbeAhead probe(true, DefaultSettings());
  probe.Add(paths);
  EXPECT_FALSE(probe.Take(m_media + "never-queued.mp3"));
  for (const std::string& path : paths) {
    // Nothing waits between Add and Take, so a result is due even if the reading has only just
    // begun.
    const std::unique_ptr<SResolvedFile> ahead = probe.Take(path);
    ASSERT_TRUE(ahead) << path;
    EXPECT_FALSE(probe.Take(path)) << "taken once";
    SResolvedFile direct;
    direct.resolved = m_db->ResolveFile(path, direct.item, direct.specialKind, direct.externalKind,
                                        direct.externalPath, DefaultSettings());
    // The tags belong to the last file read, so they are taken before the loop resolves another.
    direct.tags = m_db->FFmpeg()->TakeLastTags();
    EXPECT_EQ(ahead->resolved, direct.resolved) << path;
    EXPECT_EQ(ahead->item.Type, direct.item.Type) << path;
    EXPECT_EQ(ahead->item.Title, direct.item.Title) << path;
    EXPECT_EQ(ahead->item.Duration, direct.item.Duration) << path;
    EXPECT_EQ(ahead->item.AudioStreams.size(), direct.item.AudioStreams.size()) << path;
    EXPECT_EQ(ahead->item.VideoStreams.size(), direct.item.VideoStreams.size()) << path;
    EXPECT_EQ(ahead->tags, direct.tags) << path;
  }
}
