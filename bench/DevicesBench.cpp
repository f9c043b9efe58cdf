// Milliseconds to read the default device-definition file, and microseconds
// for one full format choice (native search, then the conversion target) of
// an H.264 MKV with AC-3 for the generic definition.
#include <chrono>
#include <cstdio>
#include <memory>

#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/library/DBForcedFile.h"
#include "kit/LogManager.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Builds the item in memory, with one video and one audio stream, so the choice is measured
// without reading or probing a media file.
std::unique_ptr<CDBItemFile> Film() {
  auto item = std::make_unique<CDBItemFile>();
  item->Type = 11;
  item->Path = "/media/film.mkv";
  item->ContainerName = "matroska,webm";
  auto v = std::make_unique<CDBStream>();
  v->Codec = "h264";
  v->Width = 1920;
  v->Height = 1080;
  v->Bitrate = 8000000;
  v->Level = 41;
  v->Profile = 100;
  v->Framerate = 23976;
  item->VideoStreams.push_back(std::move(v));
  auto a = std::make_unique<CDBStream>();
  a->Codec = "ac3";
  a->Channels = 6;
  a->Samplerate = 48000;
  a->Bitrate = 640000;
  item->AudioStreams.push_back(std::move(a));
  return item;
}

}  // namespace

int main() {
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=ConsoleHandler;");
  const std::string path = CDBConfig::GetVXMPath() + CDevices::kFileName;

  constexpr int kLoads = 50;
  // Starts above any real load time so the first pass replaces it. The fastest pass is reported
  // because interruptions by other processes can only make a pass slower.
  double best = 1e9;
  for (int i = 0; i < kLoads; ++i) {
    const auto start = Clock::now();
    // The constructor does the reading, so a new object in each pass repeats the whole load; the
    // clock is read before `Loaded` is checked.
    CDevices devices(path);
    const double ms = Since(start);
    if (!devices.Loaded) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    best = ms < best ? ms : best;
  }
  std::printf("device_file_load_ms %.3f (best of %d; target < 20)\n", best, kLoads);

  // A separate instance, made with the film and the device before the clock starts, so that the
  // second figure contains no loading.
  CDevices devices(path);
  CDBDevice device;
  device.Definition = devices.GetDeviceDefinition("0");
  constexpr int kChoices = 100000;
  auto item = Film();
  const auto start = Clock::now();
  for (int i = 0; i < kChoices; ++i) {
    // The choice, the forced file and the stream pointers are new in each pass, so no result
    // carries over into the next one.
    CDevicesFormatChoice choice;
    CDBForcedFile forced;
    forced.SubtitleIndex = -1;  // no subtitle look-up in the database
    bool native = false;
    const CDBStream* video = nullptr;
    const CDBStream* audio = nullptr;
    // A failed choice ends the run with exit code 1, so the mean covers only choices that
    // succeeded.
    if (!devices.GetFormatVideo(device, *item, native, video, audio, choice, forced)) return 1;
  }
  // `Since` gives milliseconds for the whole loop: 1000 ms over 100000 choices prints as 0.01000.
  std::printf("format_choice_ms %.5f (mean of %d; target < 0.02)\n", Since(start) / kChoices, kChoices);
  return 0;
}
