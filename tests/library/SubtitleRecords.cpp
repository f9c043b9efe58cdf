// Subtitles rows, the stored form of converted subtitles, and the search for
// subtitle files beside a video (with real ffmpeg conversions).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/PathUtils.h"
#include "core/library/ConvertedSubtitle.h"
#include "core/library/DBSubtitle.h"
#include "core/scan/SubtitleSlots.h"
#include "library/LibraryFixture.h"
#include "platform/TempFolder.h"
#include "support/MediaFixtures.h"

namespace {

class SubtitleRecords : public CLibraryFixture {
protected:
  int64_t Rows(const std::string& where) { return Int("SELECT count(*) FROM Subtitles WHERE " + where); }
  std::string Text(const std::string& sql) {
    CDBStatement st(m_db->Handle(), sql.c_str());
    return st.Step() == SQLITE_ROW ? st.ColumnText(0) : "<none>";
  }
  // Waits for every subtitle thread of the process to end.
  static bool WaitForThreads() {
    for (int i = 0; i < 3000 && CSubtitleSlots::ThreadsAlive() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return CSubtitleSlots::ThreadsAlive() == 0;
  }
};

TEST_F(SubtitleRecords, KeysCompareExactlyAndPrefixesAreLiteral) {
  const std::string keys[] = {"/m/it's_here/Film.srt", "/m/it's_here/Film.en.srt", "/m/itXs_here/Film.srt",
                              "/m/It's_here/Film.srt", "/m/it's%here/Film.srt", "7_2"};
  for (const std::string& key : keys) m_db->AddSubtitle(7, 1, "eng", key, "x", 1);
  m_db->AddSubtitle(8, 1, "", keys[0], nullptr, 0);

  EXPECT_GT(m_db->GetSubtitleID(7, keys[0]), 0);
  EXPECT_EQ(m_db->GetSubtitleID(7, "/M/IT'S_HERE/FILM.SRT"), 0);
  EXPECT_EQ(Rows("FileID=8 AND SubtitleData IS NULL"), 1);

  m_db->DeleteSubtitlesByPrefix(7, "/m/it's_here/Film");
  EXPECT_EQ(Rows("FileID=7"), 4);  // not "itXs", "It's" or "it's%"
  m_db->DeleteSubtitle(7, "/m/It's_here/Film.srt");
  EXPECT_EQ(Rows("FileID=7"), 3);
  EXPECT_EQ(Rows("FileID=8"), 1);

  std::vector<std::unique_ptr<CDBSubtitle>> list;
  EXPECT_EQ(m_db->GetFileSubtitles(7, list), 3u);
  std::unique_ptr<CDBSubtitle> one;
  ASSERT_TRUE(m_db->GetSubtitle(list[0]->ID, one));
  EXPECT_EQ(one->SubtitleData, "x");
  std::unique_ptr<CDBSubtitle> none;
  EXPECT_FALSE(m_db->GetSubtitle(999, none));
  EXPECT_EQ(none, nullptr);

  Exec("INSERT INTO SubtitlesToFiles VALUES(7, 42, 3)");
  EXPECT_EQ(m_db->GetFileSubtitleID(7, 3), 42);
  EXPECT_EQ(m_db->GetFileSubtitleID(7, 4), 0);
}

TEST_F(SubtitleRecords, ConvertedFilesBelow1024BytesAreNotStored) {
  for (int64_t size : {1023, 1024}) {
    const std::string temp = CDBFuncs::GetTempSubtitlePath(12, size);
    ASSERT_EQ(vxm::FileName(temp).rfind("VXM_12_" + std::to_string(size) + "_", 0), 0u) << temp;
    ASSERT_TRUE(vxmtest::WriteFile(temp, std::string(static_cast<size_t>(size), 'a')));
    m_db->AddSubtitle(12, 64, "", "12_2", "old", 3);
    CConvertedSubtitle::Store(*m_db, 12, 64, "ger", "12_2", temp, LOG_SEVERE);
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(Rows("FileID=12"), size == 1024 ? 1 : 0);  // the old row goes either way
  }
  EXPECT_TRUE(Logged("File size for converted subtitles is too small (1023)", LOG_SEVERE));
  EXPECT_EQ(Text("SELECT SubtitleLanguage || length(SubtitleData) FROM Subtitles"), "ger1024");
}

TEST_F(SubtitleRecords, FilesBesideAVideoBecomeSubtitles) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  CDBFuncs::SetRetryFigures(CDBRetryFigures());  // the conversion threads write at once
  const std::string folder = Root() + "it's_here/";
  std::filesystem::create_directories(folder + "subs");
  std::filesystem::create_directories(folder + "Subtitles");
  const std::string srt = vxmtest::SrtText(25);
  for (const char* name : {"Film.srt", "Film.en.srt", "Subtitles/FILM.srt", "Other.srt", "Film.txt.bak"})
    ASSERT_TRUE(vxmtest::WriteFile(folder + name, srt));
  ASSERT_FALSE(vxmtest::MakeWithFfmpeg({"-i", "file:" + folder + "Film.srt"}, folder + "subs", "Film.ass").empty());
  const std::string media = folder + "Film.mkv";
  ASSERT_TRUE(vxmtest::WriteFile(media, "not read"));
  m_db->AddExternalFile(5, 32, folder + "Film.IFO");  // not a subtitle: stays

  for (int pass = 0; pass < 2; ++pass) {
    CDBFuncs::ProcessSubtitles(5, media, true);
    ASSERT_TRUE(WaitForThreads());
  }
  EXPECT_EQ(Int("SELECT count(*) FROM ExternalFilesToFiles WHERE FileID=5"), 5) << Text("SELECT group_concat(ExternalPath) FROM ExternalFilesToFiles");
  const struct {
    const char* name;
    int kind;
    const char* language;
  } expected[] = {{"Film.srt", 1, ""}, {"Film.en.srt", 1, "eng"}, {"Subtitles/FILM.srt", 1, ""}, {"subs/Film.ass", 64, ""}};
  for (const auto& e : expected) {
    const std::string path = folder + e.name;
    EXPECT_EQ(Int("SELECT ExternalType FROM ExternalFilesToFiles WHERE FileID=5 AND ExternalPath='" +
                  std::string(path).replace(path.find('\''), 1, "''") + "'"),
              e.kind)
        << e.name;
    std::unique_ptr<CDBSubtitle> row;
    ASSERT_TRUE(m_db->GetSubtitle(m_db->GetSubtitleID(5, path), row)) << e.name;
    EXPECT_EQ(row->SubtitleType, e.kind);
    EXPECT_EQ(row->SubtitleLanguage, e.language);
    EXPECT_GE(row->SubtitleDataLength(), 1024);
    EXPECT_NE(row->SubtitleData.find("[Script Info]"), std::string::npos);
  }
  EXPECT_EQ(Rows("FileID=5"), 4);
  EXPECT_TRUE(std::filesystem::is_empty(vxm::ProcessTempFolder()));
}

// Text subtitles are converted in the process: with no ffmpeg program to be
// found, the side file and both streams of the film are stored as before.
TEST_F(SubtitleRecords, TextSubtitlesAreStoredWithNoProgramAtHand) {
  CDBFuncs::SetRetryFigures(CDBRetryFigures());
  const std::string media = vxmtest::MakeMkvWithSubtitles(Root(), "Film.mkv");
  if (media.empty()) GTEST_SKIP() << "ffmpeg missing";
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "Film.de.srt", vxmtest::SrtText(25)));
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "/usr/bin:/bin";
  setenv("PATH", (Root() + "nowhere").c_str(), 1);
  CDBFuncs::ProcessSubtitles(5, media, true);
  CDBFuncs::ProcessSubtitlesEmbedded(5, media, true);
  const bool ended = WaitForThreads();
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(ended);
  EXPECT_EQ(Text("SELECT group_concat(SubtitleType || ' ' || SubtitleLanguage || ' ' || (length(SubtitleData) >= 1024)"
                 " || ' ' || (instr(SubtitleData, 'Dialogue: 0,0:00:01.00,0:00:01.90') > 0), ' | ') FROM "
                 "(SELECT * FROM Subtitles WHERE FileID=5 ORDER BY SubtitleFile)"),
            "1 ger 1 1 | 64 eng 1 1 | 64 ger 1 1");
  EXPECT_GT(m_db->GetSubtitleID(5, Root() + "Film.de.srt"), 0);
  EXPECT_GT(m_db->GetSubtitleID(5, "5_1"), 0);
}

}  // namespace
