#pragma once
// Fixture of the file-queue tests: library and helper databases in a fresh
// data folder, media made with ffmpeg, files added as the library adds them,
// and reads of the helper tables on a connection of their own.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBHelper.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "scan/ScanTestEnv.h"
#include "support/MediaFixtures.h"

// The preset folder options: add, delete missing, metadata, thumbnails, subtitles, online music.
inline CDBUpdateFolderSettings DefaultSettings() {
  CDBUpdateFolderSettings s;
  s.Setting1 = s.Setting2 = s.Setting6 = s.Setting7 = s.Setting8 = true;
  s.Setting9 = FOLDER_ONLINE_MUSIC;
  return s;
}

class CFileQueueEnv : public CScanTestEnv {
protected:
  void SetUp() override {
    CScanTestEnv::SetUp();
    CDBFuncs::SetRetryFigures(CDBRetryFigures());  // many writers at once: the real patience
    if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    m_db = CDB::GetDB(true);
    ASSERT_TRUE(m_db && m_db->IsOpen());
    ASSERT_TRUE(Helper().IsOpen());
    m_media = Root() + "media/";
    std::filesystem::create_directories(m_media);
  }

  CDBHelper& Helper() { return *CDBHelper::GetDB(true); }
  std::string HelperPath() const { return DataFolder() + CDBHelper::kFileName; }

  // An MP3 with an embedded JPEG cover, made once and copied as `name`.
  std::string CoveredMp3(const std::string& name) {
    if (m_coveredMp3.empty()) {
      const std::string cover = vxmtest::MakeJpeg(Root(), "cover.jpg");
      m_coveredMp3 = vxmtest::MakeWithFfmpeg(
          {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-i", cover, "-map", "0:a", "-map", "1:v", "-c:a",
           "libmp3lame", "-b:a", "64k", "-c:v", "mjpeg", "-id3v2_version", "3", "-metadata", "title=Tone",
           "-metadata:s:v", "comment=Cover (front)", "-disposition:v", "attached_pic"},
          Root(), "covered.mp3");
    }
    return Copy(m_coveredMp3, name);
  }
  std::string Jpeg(const std::string& name) {
    if (m_jpeg.empty()) m_jpeg = vxmtest::MakeJpeg(Root(), "shared.jpg");
    return Copy(m_jpeg, name);
  }
  std::string Copy(const std::string& source, const std::string& name) {
    if (source.empty()) return "";
    const std::string path = m_media + name;
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    return path;
  }

  // Adds `path` to the library, queueing it on `files`; its ID.
  int64_t Add(const std::string& path, CThreadProcessFiles& files,
              const CDBUpdateFolderSettings& settings = DefaultSettings()) {
    int32_t type = 0;
    int64_t duration = 0;
    const int64_t id = m_db->AddFile(path, 0, files, m_criteria, type, duration, settings);
    EXPECT_GT(id, 0) << path;
    return id;
  }

  // The first column of the first row on a connection of the test's own; -1 without a row.
  int64_t Query(const std::string& sql, const std::string& file = "") const {
    sqlite3* db = nullptr;
    int64_t value = -1;
    const std::string path = file.empty() ? HelperPath() : file;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 2000);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return value;
  }
  int64_t QueryMain(const std::string& sql) const { return Query(sql, DataFolder() + CDB::kFileName); }

  // Polls `done` every 20 ms for up to `timeoutMs`.
  static bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // True once `files` holds nothing in memory and no row waits or runs.
  bool QueueSettled(CThreadProcessFiles& files, int timeoutMs) {
    return WaitUntil(
        [&] {
          return files.PendingCount() == 0 && Query("SELECT COUNT(*) FROM ItemsToProcess WHERE Status<>6") == 0;
        },
        timeoutMs);
  }

  CDB* m_db = nullptr;
  CThreadProcessCriteria m_criteria;
  std::string m_media;
  std::string m_coveredMp3;
  std::string m_jpeg;
};

// Samples the processing rows of both programs while it lives; Violations()
// counts the samples beyond the limits (at most 16 files at once, 4 videos among them).
class CLimitSampler {
public:
  explicit CLimitSampler(std::string helperPath) : m_path(std::move(helperPath)), m_thread([this] { Sample(); }) {}
  ~CLimitSampler() {
    m_stop = true;
    m_thread.join();
  }
  int Violations() const { return m_violations; }
  int MostAtOnce() const { return m_most; }
  int Samples() const { return m_samples; }

private:
  void Sample() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 1000);
    while (!m_stop) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db,
                             "SELECT SUM(Status=2), SUM(Status=3 OR Status=4) FROM ItemsToProcess", -1, &st,
                             nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW) {
        const int videos = sqlite3_column_int(st, 0), others = sqlite3_column_int(st, 1);
        ++m_samples;
        m_most = std::max(m_most.load(), videos + others);
        if (videos > CThreadProcessFiles::kMaxVideos || videos + others > CThreadProcessFiles::kMaxRunning)
          ++m_violations;
      }
      sqlite3_finalize(st);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sqlite3_close_v2(db);
  }

  const std::string m_path;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_violations{0};
  std::atomic<int> m_most{0};
  std::atomic<int> m_samples{0};
  std::thread m_thread;
};
