// File processing figures: files fully processed per second by the file
// queue (stream information, tags, pictures, thumbnails, merge) for MP3s with
// covers, 12 MP JPEG pictures and short H.264 clips, and the queue thread's
// CPU while idle. Media are made with the ffmpeg program in a private
// temporary folder, removed at the end unless VXM_BENCH_KEEP is set.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBHelper.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/db/SQLiteSetup.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "kit/LogManager.h"
#include "bench/BenchFfmpeg.h"
#include "bench/BenchTempHome.h"


namespace {

using Clock = std::chrono::steady_clock;

using bench::Ffmpeg;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct SKind {
  const char* name;
  const char* extension;
  int count;
  std::vector<std::string> ffmpeg;  // makes the sample from lavfi inputs; "COVER" is the cover picture
};

// Adds `count` copies of `sample` and times the queue until every row is done.
void Measure(CDB& db, CDBHelper& helper, const std::string& folder, const SKind& kind, const std::string& sample) {
  CDBUpdateFolderSettings settings;
  settings.Setting1 = settings.Setting2 = settings.Setting6 = settings.Setting7 = settings.Setting8 = true;
  CThreadProcessCriteria criteria;
  const auto addStart = Clock::now();
  {
    CThreadProcessFiles unstarted(true, nullptr, nullptr);  // its rows are written when it goes
    for (int i = 0; i < kind.count; ++i) {
      const std::string path = folder + kind.name + std::to_string(i) + "." + kind.extension;
      std::filesystem::copy_file(sample, path, std::filesystem::copy_options::overwrite_existing);
      int32_t type = 0;
      int64_t duration = 0;
      db.AddFile(path, 0, unstarted, criteria, type, duration, settings);
    }
  }
  const double addSeconds = std::chrono::duration<double>(Clock::now() - addStart).count();
  const auto start = Clock::now();
  {
    CThreadProcessFiles files(true, nullptr, nullptr);
    files.Start();
    while (helper.GetItemsToProcessCount() > 0 && Clock::now() - start < std::chrono::minutes(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-14s files %3d  added per s %7.1f  processed per s %7.1f\n", kind.name, kind.count,
              kind.count / addSeconds, kind.count / seconds);
}

void MeasureIdle() {
  CThreadProcessFiles files(true, nullptr, nullptr);
  files.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double cpu = CpuSeconds();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("idle queue CPU %.3f %%\n", 100.0 * (CpuSeconds() - cpu) / wall);
}

}  // namespace

int main() {
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=ConsoleHandler;");
  CTempHome home;
  if (!home.Ok()) return 1;
  CSQLiteSetup::Initialize();
  const std::string media = home.Root() + "media/";
  std::filesystem::create_directories(media);
  const std::string cover = home.Root() + "cover.jpg";
  if (!Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=600x600", "-frames:v", "1", cover})) {
    std::fprintf(stderr, "ffmpeg is needed\n");
    return 1;
  }
  const SKind kinds[] = {
      {"mp3_cover", "mp3", 40,
       {"-f", "lavfi", "-i", "sine=frequency=440:duration=30", "-i", "COVER", "-map", "0:a", "-map", "1:v", "-c:a",
        "libmp3lame", "-b:a", "128k", "-c:v", "mjpeg", "-id3v2_version", "3", "-metadata", "title=Tone",
        "-disposition:v", "attached_pic"}},
      {"jpeg_12mp", "jpg", 10, {"-f", "lavfi", "-i", "testsrc2=size=4000x3000", "-frames:v", "1", "-q:v", "3"}},
      {"h264_clip", "mp4", 6,
       {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=10", "-f", "lavfi", "-i",
        "sine=duration=10", "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", "-shortest"}},
  };
  CDB* db = CDB::GetDB(true);
  CDBHelper* helper = CDBHelper::GetDB(true);
  if (!db || !db->IsOpen() || !helper || !helper->IsOpen()) return 1;
  for (const SKind& kind : kinds) {
    std::vector<std::string> args = kind.ffmpeg;
    for (std::string& arg : args)
      if (arg == "COVER") arg = cover;
    const std::string sample = home.Root() + kind.name + "." + kind.extension;
    args.push_back(sample);
    if (!Ffmpeg(args)) {
      std::fprintf(stderr, "cannot make %s\n", kind.name);
      continue;
    }
    Measure(*db, *helper, media, kind, sample);
  }
  MeasureIdle();
  CDB::CloseDB(true);
  CDBHelper::CloseDB(true);
  return 0;
}
