// Milliseconds from a conversion request to the first 192,000 output bytes
// for a 1080p H.264 MKV sent as MPEG-TS (video copied) and re-encoded, and the
// CPU that the job's supervising threads use while ffmpeg runs (% of a core;
// ffmpeg itself is another process and not counted).
#include <ftw.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/SQLiteSetup.h"
#include "core/devices/Devices.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string MakeClip(const std::string& folder, const char* name, const char* codec) {
  const std::string path = folder + name;
  const bool ok = Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=20",
                       "-f", "lavfi", "-i", "sine=frequency=440:duration=20", "-c:v", codec, "-preset", "ultrafast",
                       "-b:v", "8M", "-c:a", "aac", path});
  return ok ? path : std::string();
}

std::unique_ptr<CDBItemFile> Store(CDB& db, const std::string& path, const char* codec) {
  CDBItemFile item;
  item.Type = 11;
  item.Path = path;
  item.Title = "Bench";
  item.ContainerName = "matroska,webm";
  item.Duration = 20000000;
  auto v = std::make_unique<CDBStream>();
  v->Type = 11;
  v->Codec = codec;
  v->Width = 1920;
  v->Height = 1080;
  v->Bitrate = 8000000;
  v->Level = 40;
  v->Profile = 100;
  v->Framerate = 25000;
  v->BitsPerPixel = 12;
  v->StreamIndex = 0;
  item.VideoStreams.push_back(std::move(v));
  auto a = std::make_unique<CDBStream>();
  a->Type = 10;
  a->Codec = "aac";
  a->Channels = 2;
  a->Samplerate = 48000;
  a->Bitrate = 128000;
  a->StreamIndex = 1;
  item.AudioStreams.push_back(std::move(a));
  std::unique_ptr<CDBItemFile> loaded;
  db.GetItemFile(db.AddFile(item, 0), loaded);
  return loaded;
}

// One request: ms to the first 192,000 bytes; then the supervising CPU until the job ends.
void Measure(const char* label, CDBItemFile& item, CDevices& devices, CDBHelper& helper) {
  CDBDevice device;
  device.ID = 7;
  device.Definition = devices.GetDeviceDefinition("0");
  CDevicesFormatChoice choice;
  CDBForcedFile request;
  const CDevicesFormat* format = devices.FindTranscodingFormatVideo(device, item, choice, request, true, false);
  request.QueueOnly = false;
  const auto start = Clock::now();
  const std::string path = CTranscoder(true, nullptr).GetFilePath(item, 41, device, devices, format, choice, true, request);
  const double firstBytes = Since(start);
  const double cpuStart = CpuSeconds();
  const auto runStart = Clock::now();
  while (helper.GetTranscodingIDByPath(path) > 0 && Since(runStart) < 120000)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double wall = Since(runStart) / 1000.0;
  const double cpu = CpuSeconds() - cpuStart;
  std::printf("%-28s first 192000 bytes: %8.1f ms   supervising CPU: %.2f%% of a core over %.1f s\n", label, firstBytes,
              wall > 0 ? 100.0 * cpu / wall : 0.0, wall);
}

}  // namespace

int main() {
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=ConsoleHandler;");
  std::string root = "/tmp/vxm-transcode-bench-XXXXXX";
  if (!mkdtemp(root.data())) return 1;
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  CSQLiteSetup::Initialize();
  CDB* db = CDB::GetDB(true);
  CDBHelper* helper = CDBHelper::GetDB(true);
  CDBConfig* config = CDBConfig::GetDB(true, false);
  if (!db || !db->IsOpen() || !helper || !helper->IsOpen() || !config || !config->IsOpen()) return 1;
  CDBFuncs::SQLExecute(config->Handle(), "UPDATE Folders SET PathToTranscoders=''");
  CDevices devices(CDBConfig::GetVXMPath() + CDevices::kFileName);
  const std::string h264 = MakeClip(root + "/", "h264.mkv", "libx264");
  const std::string mpeg4 = MakeClip(root + "/", "mpeg4.mkv", "mpeg4");
  if (!devices.Loaded || h264.empty() || mpeg4.empty()) {
    std::fprintf(stderr, "needs ffmpeg and the device file\n");
    return 1;
  }
  auto copy = Store(*db, h264, "h264");
  auto encode = Store(*db, mpeg4, "mpeg4");
  Measure("1080p H.264 MKV to TS copy", *copy, devices, *helper);
  Measure("1080p MKV re-encode to TS", *encode, devices, *helper);
  CDBFuncs::ResetForTest();
  nftw(root.c_str(), [](const char* p, const struct stat*, int, FTW*) { return std::remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
  return 0;
}
