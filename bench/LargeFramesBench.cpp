// Memory of a scan beside video frames larger than the server decodes: the
// server program scans a small library (short H.264 clips, songs, pictures)
// alone, then with one and with four H.264 files of one 16000 x 16000 frame
// (about 750 KB each); for each it prints the server's peak resident memory
// (its children apart) and its CPU until the scan is quiet, and whether the
// other files' thumbnails are those of the scan without the large files.
// Goal: the peak stays under the scan's without them plus 100 MB. Media are
// made by the ffmpeg program (the large frame takes it about 2 GB, once).
// Run by scripts/bench-large-frames.sh, only inside the private network namespace.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFfmpeg.h"
#include "bench/BenchProcess.h"
#include "bench/BenchTempHome.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Thumbnail bytes by file path, from a main database.
std::map<std::string, std::string> Thumbnails(const std::string& database) {
  std::map<std::string, std::string> found;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT f.Path, t.Data FROM Files f JOIN Thumbnails t ON t.ID = f.ThumbnailID", -1, &st,
                           nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* path = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const auto* data = static_cast<const char*>(sqlite3_column_blob(st, 1));
        if (path) found[fs::path(path).filename().string()].assign(data ? data : "", sqlite3_column_bytes(st, 1));
      }
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  return found;
}

struct SRun {
  double peakMb = -1, cpuSeconds = -1, seconds = -1;
  std::map<std::string, std::string> thumbnails;
};

// A first run on `library`, then the server until it has used under 2% of a
// core for 3 s (at most 300 s).
SRun Scan(const std::string& root, const std::string& library) {
  SRun run;
  const std::string home = root + "home/";
  fs::create_directories(home + "run");
  fs::permissions(home + "run", fs::perms::owner_all);
  const std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "data",
                                        "XDG_RUNTIME_DIR=" + home + "run", "XDG_CONFIG_HOME=" + home + "config",
                                        "XDG_CACHE_HOME=" + home + "cache"};
  {
    bench::CBenchProcess first;
    if (!first.Start({VXM_FIRST_RUN_EXE, "--videos", library + "Videos", "--music", library + "Music", "--pictures",
                      library + "Pictures"},
                     env, root + "first.log"))
      return run;
    for (int i = 0; i < 6000 && first.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bench::CBenchProcess server;
  const auto start = Clock::now();
  if (!server.Start({VXM_SERVER_EXE, "foreground"}, env, root + "server.log")) return run;
  double last = 0, peak = 0;
  int quiet = 0;
  for (int i = 0; i < 600 && server.Running() && quiet < 6; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bench::SUsage own = server.Usage({"ffmpeg"});
    const double cpu = server.Usage().cpuSeconds;
    quiet = i >= 6 && cpu - last < 0.01 ? quiet + 1 : 0;
    last = cpu;
    peak = std::max(peak, own.peakMb);
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count() - 3;
  run.cpuSeconds = last;
  run.peakMb = peak;
  server.Stop();
  run.thumbnails = Thumbnails(home + "data/VexmiraMedia/VexmiraMediaMain.vxm");
  return run;
}

bool Copies(const std::string& from, const std::string& folder, const char* stem, const char* extension, int count) {
  std::error_code error;
  for (int i = 0; i < count && !error; ++i)
    fs::copy_file(from, folder + stem + std::to_string(i) + extension, fs::copy_options::overwrite_existing, error);
  return !error;
}

}  // namespace

int main() {
  CTempHome home;
  if (!home.Ok() || !std::getenv("VXM_TEST_NETNS")) {
    std::fprintf(stderr, "run through scripts/bench-large-frames.sh (in the private network namespace)\n");
    return 1;
  }
  const std::string media = home.Root() + "media/";
  fs::create_directories(media);
  const std::string clip = media + "clip.mp4", song = media + "song.mp3", photo = media + "photo.jpg",
                    large = media + "large.mp4";
  if (!bench::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=duration=3",
                      "-t", "3", "-c:v", "libx264", "-c:a", "aac", clip}) ||
      !bench::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=5", "-c:a", "libmp3lame", song}) ||
      !bench::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=1", "-frames:v", "1", photo}) ||
      !bench::Ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=16000x16000:r=1", "-frames:v", "1", "-c:v", "libx264",
                      "-preset", "ultrafast", large})) {
    std::fprintf(stderr, "ffmpeg could not make the media\n");
    return 1;
  }
  std::printf("large file: %.0f KB, one 16000x16000 H.264 frame\n", fs::file_size(large) / 1024.0);
  SRun alone;
  for (int largeFiles : {0, 1, 4}) {
    const std::string root = home.Root() + "with" + std::to_string(largeFiles) + "/";
    const std::string library = root + "library/";
    for (const char* folder : {"Videos", "Music", "Pictures"}) fs::create_directories(library + folder);
    if (!Copies(clip, library + "Videos/", "Clip ", ".mp4", 40) ||
        !Copies(large, library + "Videos/", "Large ", ".mp4", largeFiles) ||
        !Copies(song, library + "Music/", "Song ", ".mp3", 40) ||
        !Copies(photo, library + "Pictures/", "Photo ", ".jpg", 20))
      return 1;
    const SRun run = Scan(root, library);
    if (largeFiles == 0) alone = run;
    int same = 0, compared = 0;
    for (const auto& [name, bytes] : alone.thumbnails) {
      const auto found = run.thumbnails.find(name);
      compared += 1;
      same += found != run.thumbnails.end() && found->second == bytes ? 1 : 0;
    }
    std::printf("%d large: server peak %6.1f MB (%+6.1f MB, goal < +100)  CPU until quiet %5.1f s  quiet after %5.1f s"
                "  thumbnails of the others %d of %d the same\n",
                largeFiles, run.peakMb, run.peakMb - alone.peakMb, run.cpuSeconds, run.seconds, same, compared);
  }
  return 0;
}
