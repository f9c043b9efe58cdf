// Adding files and folders with ffmpeg-made fixtures, read by the real
// media-information readers, a folder's files in one commit, and the
// embedded subtitles of a video.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/PathUtils.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ResolvedFile.h"
#include "core/scan/SubtitleSlots.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadProcessSubtitlesEmbedded.h"
#include "library/LibraryFixture.h"
#include "support/MediaFixtures.h"

namespace {

class AddMedia : public CLibraryFixture {
protected:
  void SetUp() override {
    CLibraryFixture::SetUp();
    CDBFuncs::SetRetryFigures(CDBRetryFigures());
  }
  // What the queue still holds would be written when it goes, after the data folder.
  void TearDown() override {
    m_files.TakePending();
    CLibraryFixture::TearDown();
  }
  int64_t Add(const std::string& path, int32_t& type, int64_t& duration, int64_t folder = 0) {
    return m_db->AddFile(path, folder, m_files, m_criteria, type, duration, m_settings);
  }
  std::string Column(const std::string& sql) {
    CDBStatement st(m_db->Handle(), sql.c_str());
    return st.Step() == SQLITE_ROW ? st.ColumnText(0) : "<none>";
  }
  // The file's values of a metadata kind, joined by ",".
  std::string Values(int64_t id, int kind) {
    return Column("SELECT group_concat(Data) FROM Metadata m JOIN MetadataToFiles l ON l.DataID=m.ID "
                  "WHERE l.FileID=" + std::to_string(id) + " AND m.DataType=" + std::to_string(kind));
  }
  std::string StreamTypes(int64_t id) {
    return Column("SELECT group_concat(Type || ':' || StreamIndex) FROM (SELECT * FROM FileStreams WHERE FileID=" +
                  std::to_string(id) + " ORDER BY ID)");
  }

  CThreadProcessFiles m_files{true, nullptr, nullptr};  // never started
  CThreadProcessCriteria m_criteria;
  CDBUpdateFolderSettings m_settings;
};

TEST_F(AddMedia, FixturesBecomeRowsOnce) {
  const std::string cover = vxmtest::MakeJpeg(Root(), "cover.jpg");
  const std::string tone = vxmtest::MakeMp3(Root(), "tone.mp3");
  if (cover.empty() || tone.empty()) GTEST_SKIP() << "ffmpeg missing";
  const std::string mp3 = vxmtest::MakeWithFfmpeg({"-i", "file:" + tone, "-i", "file:" + cover, "-map", "0", "-map", "1",
                                                   "-c", "copy", "-id3v2_version", "3"},
                                                  Root(), "Song.MP3");
  const std::string mkv = vxmtest::MakeMkvWithSubtitles(Root(), "Film.mkv");
  const std::string png = vxmtest::MakePng(Root(), "pic.png");
  ASSERT_FALSE(mp3.empty() || mkv.empty() || png.empty());
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "notes.txt", "text"));
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "noextension", "text"));
  const int64_t folder = AddFolder(32, 1, "Disk");

  const struct {
    std::string path;
    int type;
    std::string title, fileName, extension, streams;
  } cases[] = {
      {mp3, 10, vxmtest::kMp3Title, "Song", "mp3", "11:1,10:0"},  // the tag's title
      {mkv, 11, "Film", "Film", "mkv", "11:0,14:1,14:2"},
      {cover, 12, "cover", "cover", "jpg", "12:-1"},
      {png, 12, "pic", "pic", "png", "12:-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int32_t type = -1;
    int64_t duration = -1;
    const int64_t id = Add(c.path, type, duration, folder);
    ASSERT_GT(id, 0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(Column("SELECT Type || '|' || Title || '|' || FileName FROM Files WHERE ID=" + std::to_string(id)),
              std::to_string(c.type) + "|" + c.title + "|" + c.fileName);
    EXPECT_EQ(Values(id, kMetadataFileType), c.extension);
    EXPECT_EQ(StreamTypes(id).substr(0, c.streams.size()), c.streams);
    EXPECT_TRUE(m_db->IsFileInFolder(id, folder));
    int32_t again = -1;
    int64_t againDuration = -1;
    EXPECT_EQ(Add(c.path, again, againDuration, folder), id);
    EXPECT_EQ(again, -1);
  }
  const int64_t song = m_db->GetFileID(mp3);
  EXPECT_EQ(Values(song, kMetadataArtist), vxmtest::kMp3Artist);
  EXPECT_EQ(Values(song, kMetadataAlbum), vxmtest::kMp3Album);
  EXPECT_EQ(Values(song, kMetadataGenre), vxmtest::kMp3Genre);
  EXPECT_EQ(m_db->GetFileID(mkv + "x"), 0);
  EXPECT_EQ(m_db->GetFileID(Root() + "film.mkv"), 0);  // paths compare exactly
  // Files without an album (the film and the pictures) are no fault.
  EXPECT_FALSE(Logged("Empty metadata"));

  int32_t type = -1;
  int64_t duration = -1;
  EXPECT_EQ(Add(Root() + "notes.txt", type, duration), 0);
  EXPECT_TRUE(Logged("Extension not included in processing: .txt", LOG_INFO));
  EXPECT_EQ(Add(Root() + "noextension", type, duration), 0);
  EXPECT_EQ(Int("SELECT count(*) FROM Files"), 4);

  const auto queued = m_files.TakePending();
  ASSERT_EQ(queued.size(), 4u);  // each new file once
  EXPECT_EQ(queued[1]->Path, mkv);
  EXPECT_EQ(queued[1]->ItemType, 11);
  EXPECT_FALSE(queued[1]->IsMaintain);
  EXPECT_EQ(m_criteria.TakePending().size(), 4u);
}

TEST_F(AddMedia, EmbeddedSubtitlesAreReplacedNotDuplicated) {
  const std::string mkv = vxmtest::MakeMkvWithSubtitles(Root(), "it's_a film.mkv");
  if (mkv.empty()) GTEST_SKIP() << "ffmpeg missing";
  int32_t type = 0;
  int64_t duration = 0;
  const int64_t id = Add(mkv, type, duration);
  ASSERT_GT(id, 0);
  for (int pass = 0; pass < 2; ++pass) {
    auto* thread = new CThreadProcessSubtitlesEmbedded(true, id, mkv);
    ASSERT_EQ(thread->Start(), 0);
    for (int i = 0; i < 3000 && CSubtitleSlots::ThreadsAlive() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(CSubtitleSlots::ThreadsAlive(), 0);
  }
  EXPECT_EQ(StreamTypes(id), "11:0,14:1,14:2");
  const std::string key = std::to_string(id);
  EXPECT_EQ(Column("SELECT group_concat(SubtitleFile || ':' || SubtitleType || ':' || SubtitleLanguage) FROM "
                   "(SELECT * FROM Subtitles ORDER BY SubtitleFile)"),
            key + "_1:64:eng," + key + "_2:64:ger");
  EXPECT_EQ(Int("SELECT min(length(SubtitleData)) >= 1024 FROM Subtitles"), 1);
}

TEST_F(AddMedia, DvdFolderBecomesItsMainTitle) {
  const std::string videoTs = vxmtest::MakeDvd(Root(), 5);
  if (videoTs.empty()) GTEST_SKIP() << "ffmpeg or dvdauthor missing";
  int32_t type = 0;
  int64_t duration = 0;
  const int64_t id = Add(vxm::PathJoin(videoTs, "VIDEO_TS.IFO"), type, duration);
  ASSERT_GT(id, 0);
  EXPECT_EQ(type, 11);
  EXPECT_NEAR(static_cast<double>(duration), 5e6, 1e6);
  const std::string title = Column("SELECT Title FROM Files WHERE ID=" + std::to_string(id));
  EXPECT_TRUE(title.ends_with(" (main title)")) << title;
  EXPECT_EQ(Column("SELECT SortTitle || ' (main title)' FROM Files WHERE ID=" + std::to_string(id)), title);
  EXPECT_EQ(Int("SELECT Subtype FROM Files WHERE ID=" + std::to_string(id)), 12);
  EXPECT_EQ(Column("SELECT ExternalType || ExternalPath FROM ExternalFilesToFiles WHERE FileID=" + std::to_string(id)),
            "32" + vxm::PathJoin(videoTs, "VTS_01_0.IFO"));
  const auto queued = m_files.TakePending();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]->ItemSubtype, 12);

  const int64_t set = Add(vxm::PathJoin(videoTs, "VTS_01_0.IFO"), type, duration);
  ASSERT_GT(set, 0);
  EXPECT_TRUE(Column("SELECT Title FROM Files WHERE ID=" + std::to_string(set)).ends_with(" (title 1)"));
}

TEST_F(AddMedia, FoldersAreFoundByTitleUnderTheirParent) {
  CDBItemFolder folder;
  folder.Type = 32;
  folder.Subtype = 4;
  folder.ParentID = 1;
  folder.Title = "Films";
  folder.Path = Root();
  const int64_t id = m_db->AddFolder(folder);
  ASSERT_GT(id, 0);
  EXPECT_EQ(folder.ID, id);
  CDBItemFolder same;
  same.ParentID = 1;
  same.Title = "FILMS";
  EXPECT_EQ(m_db->AddFolder(same), id);
  EXPECT_EQ(same.ID, 0);
  same.ParentID = id;
  EXPECT_GT(m_db->AddFolder(same), id);
}

// Files read ahead go in with one commit; each new one is queued once, and
// one added meanwhile (by another walk) is only linked to the folder.
TEST_F(AddMedia, FilesReadAheadGoInWithOneCommit) {
  const std::string tone = vxmtest::MakeMp3(Root(), "tone.mp3");
  if (tone.empty()) GTEST_SKIP() << "ffmpeg missing";
  const int64_t folder = AddFolder(32, 1, "Disk");
  std::vector<std::string> paths;
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "known.mp3"}) {
    paths.push_back(Root() + name);
    std::filesystem::copy_file(tone, paths.back());
  }
  int32_t type = 0;
  int64_t duration = 0;
  const int64_t known = Add(paths.back(), type, duration);
  ASSERT_GT(known, 0);
  m_files.TakePending();
  m_criteria.TakePending();
  std::vector<SPendingAdd> adds;
  for (const std::string& path : paths) {
    auto resolved = std::make_unique<SResolvedFile>();
    resolved->resolved = m_db->ResolveFile(path, resolved->item, resolved->specialKind, resolved->externalKind,
                                           resolved->externalPath, m_settings);
    ASSERT_TRUE(resolved->resolved) << path;
    adds.push_back({path, folder, std::move(resolved)});
  }
  int commits = 0;
  sqlite3_commit_hook(m_db->Handle(), [](void* count) { return ++*static_cast<int*>(count), 0; }, &commits);
  m_db->AddFiles(adds, m_files, m_criteria, m_settings);
  sqlite3_commit_hook(m_db->Handle(), nullptr, nullptr);
  EXPECT_EQ(commits, 1);
  for (const SPendingAdd& add : adds) {
    SCOPED_TRACE(add.path);
    EXPECT_EQ(add.id, m_db->GetFileID(add.path));
    EXPECT_FALSE(add.unwritten);
    EXPECT_TRUE(m_db->IsFileInFolder(add.id, folder));
  }
  EXPECT_EQ(adds.back().id, known);
  EXPECT_EQ(Int("SELECT count(*) FROM UnfinishedWork"), 2 * 4);
  const auto queued = m_files.TakePending();
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[0]->Path, paths[0]);
  EXPECT_EQ(m_criteria.TakePending().size(), 3u);
}

}  // namespace
