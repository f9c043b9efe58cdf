// Picture figures: header-only information of 500 photos of 12 megapixels and
// JPEG thumbnails of 100 of them (on VXM_BENCH_THREADS threads, default 2),
// with the time of each pass and the process's peak memory. The photos are
// copies of one 4000 x 3000 JPEG with Exif data, in a private temporary folder
// removed at the end.
#include <FreeImagePlus.h>
#include <ftw.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/info/ImageHelper.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"

namespace {

constexpr int kInfoFiles = 500;
// Must not exceed kInfoFiles, because the thumbnail workers index the same list of paths.
constexpr int kThumbnailFiles = 100;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Linux reports ru_maxrss in KiB, as a high-water mark that never falls. Each figure therefore
// includes everything before it, such as the 36 MB bitmap of MakePhoto.
long PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// A 4000 x 3000 photo-like JPEG (gradients, so the coder has work to do).
std::string MakePhoto() {
  fipImage image(FIT_BITMAP, 4000, 3000, 24);
  for (unsigned y = 0; y < 3000; ++y) {
    BYTE* line = image.getScanLine(y);
    for (unsigned x = 0; x < 4000; ++x) {
      // The casts keep the low eight bits, so the values wrap into repeating ramps: x = 100, y = 0
      // gives 700, stored as 188.
      line[3 * x] = static_cast<BYTE>(x * 7 + y);
      line[3 * x + 1] = static_cast<BYTE>(y * 3 ^ x);
      line[3 * x + 2] = static_cast<BYTE>((x + y) / 16);
    }
  }
  fipMemoryIO io;
  image.saveToMemory(FIF_JPEG, io, JPEG_QUALITYGOOD);
  BYTE* data = nullptr;
  DWORD size = 0;
  io.acquire(&data, &size);
  // The encoded bytes belong to `io`, so they are copied out before it is destroyed.
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A nonzero result from remove() stops the walk.
int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return ::remove(path); }

}  // namespace

int main() {
  CLogManager::VXMM().SetLevel(LOG_OFF);
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/vxmbench-XXXXXX";
  // mkdtemp replaces the X characters inside the string itself, so `folder` then holds the real
  // name.
  if (!mkdtemp(folder.data())) return 1;
  const char* threadsText = std::getenv("VXM_BENCH_THREADS");
  int threads = threadsText ? std::max(1, std::atoi(threadsText)) : 2;

  // Encoded once and written many times, which keeps the coder's time out of both timed passes.
  std::string photo = MakePhoto();
  std::vector<std::string> paths;
  for (int i = 0; i < kInfoFiles; ++i) {
    paths.push_back(folder + "/photo" + std::to_string(i) + ".jpg");
    std::ofstream(paths.back(), std::ios::binary).write(photo.data(), static_cast<std::streamsize>(photo.size()));
  }
  std::printf("photos: %d of 4000x3000, %zu KB each\n", kInfoFiles, photo.size() / 1024);

  CImageHelper helper;
  auto start = std::chrono::steady_clock::now();
  int read = 0;
  for (const std::string& path : paths) {
    CDBItemFile item;
    read += helper.GetFileInformation(path, item, -1, true, true) ? 1 : 0;
  }
  std::printf("information: %d pictures in %.2f s (target < 5 s), peak RSS %ld MB\n", read, Seconds(start),
              PeakRssMb());

  std::atomic<int> next{0}, made{0};
  start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // Each thread has its own helper; only the two counters and the list of paths are shared.
      CImageHelper own;
      // The atomic increment gives each index to one worker. With 2 threads each finally draws a
      // number of 100 or more and stops, leaving `next` at 102.
      for (int i = next++; i < kThumbnailFiles; i = next++) {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size = 0;
        if (own.GetFileThumbnail(paths[i], 160, data, size, CImageHelper::kFormatJpeg, CImageHelper::kThumbnailFlags) &&
            size > 0)
          ++made;
      }
    });
  }
  // Joined before the count and time are read, so both cover every thumbnail.
  for (std::thread& worker : workers) worker.join();
  std::printf("thumbnails: %d in %.2f s on %d threads (target < 10 s), peak RSS %ld MB (target < 150 MB)\n",
              made.load(), Seconds(start), threads, PeakRssMb());

  // FTW_DEPTH visits the files before their folder, which remove() could not delete while it is
  // full; FTW_PHYS does not follow symbolic links.
  nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  return 0;
}
