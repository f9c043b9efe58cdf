// Frame thumbnails: the time and CPU of one video's thumbnail decoded in this
// process (GrabFrame and the image helper's JPEG) beside the ffmpeg program's
// grab of the same frame (GetFileThumbnail and the PNG's JPEG), for a 3 s
// 320x240 clip like a phone's short video and a 10 s 1080p one, and the
// resident memory the process holds after the in-process grabs. Media are made
// by the ffmpeg program in a private temporary folder.
// Usage: bench_FrameThumbnailBench [ROUNDS [short|large]]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/db/DBFuncs.h"
#include "core/info/FFmpegHelper.h"
#include "core/info/ImageHelper.h"
#include "kit/LogManager.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

namespace {

using Clock = std::chrono::steady_clock;

// Adds user and system time of this process and of its children. RUSAGE_CHILDREN counts a child
// only once it has ended and been waited for, so a program run inside a grab shows up in the
// difference after it is reaped.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  const auto seconds = [](const rusage& u) {
    // Whole seconds and microseconds are summed apart: 1 s 700000 us of user time and 0 s 500000
    // us of system time give 1 + 1.2 = 2.2.
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  return seconds(usage) + seconds(children);
}

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  // statm counts in pages, total size first and resident size second, hence the page size below:
  // 25600 pages of 4096 bytes are 100 MB. An unreadable file gives 0.
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The callback turns the grabbed rows straight into a JPEG, with no file in between. An empty JPEG
// makes it return false, and the grab counts only when GrabFrame reports kMade.
bool InProcess(CFFmpegHelper& helper, CImageHelper& image, const std::string& path, int64_t duration) {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  const auto use = [&](const CFFmpegHelper::SFramePicture& picture) {
    return image.GetRowsThumbnail(picture.width, picture.height, picture.row, 160, data, size,
                                  CImageHelper::kFormatJpeg, CImageHelper::kThumbnailFlags) &&
           size > 0;
  };
  return helper.GrabFrame(path, 11, duration, -1, -1, true, 160, use) == CFFmpegHelper::EGrab::kMade;
}

// Takes the detour through a PNG file, which is read back and scaled to the same 160 as in
// InProcess. The other arguments match InProcess too, so that both ways are asked for the same
// frame.
bool Program(CFFmpegHelper& helper, CImageHelper& image, const std::string& path, int64_t duration) {
  std::string png;
  helper.GetFileThumbnail(png, path, 11, duration, -1, -1, true);
  if (png.empty()) return false;
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  const bool made = image.GetFileThumbnail(png, 160, data, size, CImageHelper::kFormatJpeg,
                                           CImageHelper::kThumbnailFlags) &&
                    size > 0;
  // Runs whether or not the JPEG was made, so that repeated rounds leave no PNG files behind.
  std::remove(png.c_str());
  return made;
}

// Needs at least one round: the median reads an element and the CPU figure divides by `rounds`.
// Wall time is a median, CPU a mean over the whole loop, so one slow round moves only the second.
void Measure(const char* name, const char* way, int rounds, const std::function<bool()>& grab) {
  std::vector<double> ms;
  const double cpu = CpuSeconds();
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    if (!grab()) {
      std::fprintf(stderr, "%s: %s made no thumbnail\n", name, way);
      std::exit(1);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-16s %-10s median %7.1f ms   CPU %7.1f ms a file\n", name, way, ms[ms.size() / 2],
              (CpuSeconds() - cpu) * 1000 / rounds);
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and becomes one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string only = argc > 2 ? argv[2] : "";
  char pattern[] = "/tmp/vxmframebench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string root = std::string(pattern) + "/";
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=");
  struct SClip {
    const char* name;
    int64_t duration;
    std::string path;
  } clips[] = {
      {"3 s 320x240", 3000000,
       vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                "sine=duration=3", "-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"},
                               root, "short.mp4")},
      {"10 s 1080p", 10000000,
       vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-t", "10", "-c:v",
                                "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"},
                               root, "large.mp4")},
  };
  // Both clips are made and checked even when the second argument selects one of them.
  for (const SClip& clip : clips)
    if (clip.path.empty()) {
      std::fprintf(stderr, "the ffmpeg program is needed\n");
      vxmtest::RemoveTree(root);
      return 1;
    }
  CFFmpegHelper helper(1);
  CImageHelper image;
  InProcess(helper, image, clips[0].path, clips[0].duration);  // warm-up: libraries, page cache
  // Taken after the warm-up, so that what the first grab loads is not counted as growth.
  const double before = ResidentMegabytes();
  for (const SClip& clip : clips) {
    // The first array element answers to "short", the other to "large"; a different word skips
    // both.
    if (!only.empty() && only != (&clip == &clips[0] ? "short" : "large")) continue;
    Measure(clip.name, "in process", rounds, [&] { return InProcess(helper, image, clip.path, clip.duration); });
    // A quarter of the rounds, at least one: 20 give 5, and 3 give 0, raised to 1.
    Measure(clip.name, "program", std::max(1, rounds / 4),
            [&] { return Program(helper, image, clip.path, clip.duration); });
  }
  std::printf("resident memory: %.1f MB before, %.1f MB after\n", before, ResidentMegabytes());
  CDBFuncs::ResetForTest();
  vxmtest::RemoveTree(root);
  return 0;
}
