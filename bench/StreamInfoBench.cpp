// Media-information figures: probes per second of a small MP3 and of a
// two-second MKV through CFFmpegHelper::GetFileInformation (full form, tags
// read), the time of one probe, and the growth of the resident memory over
// 2,000 probes, during which the libraries are reloaded four times. The media
// are made by the ffmpeg program in a private temporary folder.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/db/DBFuncs.h"
#include "core/info/FFmpegHelper.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

namespace {

constexpr int kRateProbes = 300;
constexpr int kMemoryProbes = 2000;

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Seconds of each of `count` probes of `path`.
std::vector<double> Probe(CFFmpegHelper& helper, const std::string& path, int count) {
  std::vector<double> seconds;
  for (int i = 0; i < count; ++i) {
    CDBItemFile item;
    const auto start = std::chrono::steady_clock::now();
    if (!helper.GetFileInformation(path, true, item, true)) {
      std::fprintf(stderr, "probe failed: %s\n", path.c_str());
      std::exit(1);
    }
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return seconds;
}

void PrintRate(const char* name, std::vector<double> seconds) {
  double total = 0;
  for (double s : seconds) total += s;
  std::sort(seconds.begin(), seconds.end());
  std::printf("%-10s %8.1f probes/s   median %.3f ms   p95 %.3f ms\n", name, seconds.size() / total,
              seconds[seconds.size() / 2] * 1e3, seconds[seconds.size() * 95 / 100] * 1e3);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/vxminfobench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string root = std::string(pattern) + "/";
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=");

  const std::string mp3 = vxmtest::MakeMp3(root);
  const std::string mkv = vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:d=2", "-f",
                                                   "lavfi", "-i", "sine=d=2", "-c:v", "mpeg4", "-c:a", "aac",
                                                   "-metadata", "title=Clip", "-metadata", "artist=A;B"},
                                                  root, "clip.mkv");
  if (mp3.empty() || mkv.empty()) {
    std::fprintf(stderr, "the ffmpeg program is needed\n");
    vxmtest::RemoveTree(root);
    return 1;
  }

  CFFmpegHelper helper(1);
  Probe(helper, mp3, 20);  // warm-up: libraries, database connection, page cache
  PrintRate("mp3", Probe(helper, mp3, kRateProbes));
  PrintRate("mkv (2 s)", Probe(helper, mkv, kRateProbes));

  const double before = ResidentMegabytes();
  int reloads = 0;
  for (int i = 0; i < kMemoryProbes; ++i) {
    const int calls = CFFmpegHelper::CallsSinceLoad();
    Probe(helper, i % 2 ? mkv : mp3, 1);
    reloads += CFFmpegHelper::CallsSinceLoad() < calls;
  }
  const double after = ResidentMegabytes();
  std::printf("rss over %d probes: %.1f MB -> %.1f MB (growth %.1f MB, target < 20), reloads %d\n", kMemoryProbes,
              before, after, after - before, reloads);
  CDBFuncs::ResetForTest();
  vxmtest::RemoveTree(root);
  return 0;
}
