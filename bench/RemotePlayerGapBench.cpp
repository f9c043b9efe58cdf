// The silence between two queued songs on gmediarender: our media server on
// 10.254.1.1, gmediarender on 10.254.1.2 (GStreamer's audio sink timed to
// the clock), the remote player walking a queue of two 3 s tones. The gap is
// read from the renderer's own sink: the longest pause between two rendered
// audio buffers after the first one, less the buffer's length. Once with the
// next song handed over (SetNextAVTransportURI, which gmediarender offers),
// once started when the renderer reports the first one's end. Run it in the
// private namespace:
//   scripts/bench-player-gap.sh
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFfmpeg.h"
#include "bench/BenchProcess.h"
#include "bench/BenchTempHome.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/devices/Devices.h"
#include "core/player/DBCtrlPoint.h"
#include "core/player/RemotePlayerNotifier.h"
#include "core/player/ThreadRemotePlayer.h"
#include "core/player/VXMMediaController.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/Uuid.h"
#include "server/DBMediaServer.h"
#include "server/VexmiraMediaServer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// Runs the media server in this process and, for each way of starting the second song, a fresh
// gmediarender process with its own control point and player thread. main fills the database and
// starts the server once; RunQueue then rewrites the player's queue, lets it play and shuts
// everything down again. Results come by two paths: the player thread reports statuses into
// CStatuses, which RunQueue waits on, while the renderer's sink writes a GStreamer log that
// LongestPause reads afterwards. The log is read after the renderer has stopped, and the statuses
// give the second, coarser figure.
constexpr const char* kServerAddress = "10.254.1.1";
constexpr const char* kRendererInterface = "vxm1";
constexpr int kServerPort = 54580;
constexpr int kSeconds = 3;

// Keeps the statuses the player reports ("file=status") and waits for them.
class CStatuses : public IRemotePlayerNotifier {
public:
  void ShowError(int instruction, int, const std::string&) override { std::printf("error dialog %d\n", instruction); }
  // Called by the player while RunQueue waits, so the list is changed under the lock. File 7 with
  // status 2 is kept as "7=2".
  void SetFileStatus(int64_t, int64_t fileId, int status) override {
    std::lock_guard lock(m_lock);
    m_seen.push_back(std::to_string(fileId) + "=" + std::to_string(status));
    m_cond.notify_all();
  }
  void PlayerChanged(int64_t) override {}
  bool LoopPlayback() override { return false; }
  // Looks through the whole history, not just for new entries: a status that arrived before the
  // call returns true at once. Nothing is consumed, so an old entry also satisfies a later wait
  // for the same text. Returns false when the limit passes.
  bool WaitFor(const std::string& status, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_lock);
    return m_cond.wait_for(lock, limit, [&] { return std::find(m_seen.begin(), m_seen.end(), status) != m_seen.end(); });
  }
  void Clear() {
    std::lock_guard lock(m_lock);
    m_seen.clear();
  }

private:
  std::mutex m_lock;
  std::condition_variable m_cond;
  // Guarded by m_lock, in order of arrival.
  std::vector<std::string> m_seen;
};

void Exec(CDB& db, const std::string& sql) { CDBFuncs::SQLExecute(db.Handle(), sql.c_str()); }

// Makes a WAV tone and writes its library rows by hand instead of scanning it. Returns the new
// file's ID, or 0 when ffmpeg fails, which main checks. The folder must end with a slash because
// the name is simply appended.
int64_t AddTone(CDB& db, const std::string& folder, const std::string& name, int frequency) {
  const std::string path = folder + name;
  if (!bench::Ffmpeg({"-f", "lavfi", "-i",
                      "sine=frequency=" + std::to_string(frequency) + ":sample_rate=48000:duration=" +
                          std::to_string(kSeconds),
                      "-ac", "2", "-c:a", "pcm_s16le", path}))
    return 0;
  // The bitrate follows from the format made above: 48000 samples x 2 channels x 16 bits = 1536000
  // bits per second. It has to change together with the ffmpeg arguments.
  CDBStatement file(db.Handle(),
                    "INSERT INTO Files (Type,Path,FileName,Title,SortTitle,FileSize,Duration,Bitrate,PlayCount,"
                    "DateAdded,DateCreated,DateModified) VALUES(10,?1,?2,?2,?2,?3,?4,1536000,0,0.0,0.0,0.0)");
  file.BindText(1, path);
  file.BindText(2, name);
  file.BindInt64(3, static_cast<int64_t>(std::filesystem::file_size(path)));
  // Three seconds are stored as 3000000, so the column is filled in microseconds.
  file.BindInt64(4, kSeconds * 1000000LL);
  file.Step();
  // Must be read before the next insert on this connection, which would replace it with that row's
  // ID.
  const std::string id = std::to_string(sqlite3_last_insert_rowid(db.Handle()));
  Exec(db, "INSERT INTO FileStreams (FileID,Type,Codec,Bitrate,Channels,Samplerate,SampleFormat) VALUES(" + id +
               ",10,'pcm_s16le',1536000,2,48000,1)");
  // Links the file to the 'wav' rows main put into Metadata beforehand. Without those rows the
  // SELECT yields nothing and the file silently gets no link.
  Exec(db, "INSERT INTO MetadataToFiles SELECT ID," + id + " FROM Metadata WHERE Data='wav' AND DataType IN (2,23)");
  Exec(db, "INSERT INTO FilesToFolders VALUES(" + id + ",1)");
  return std::stoll(id);
}

// "0:00:01.234567890" at the start of a GStreamer debug line, in seconds; -1 otherwise.
double LineTime(const std::string& line) {
  // All three parts must be read, or the line counts as having no time. "0:01:02.5" gives 0 + 60 +
  // 62.5 - 60 = 62.5 seconds.
  int hours = 0, minutes = 0;
  double seconds = 0;
  return std::sscanf(line.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) == 3 ? hours * 3600.0 + minutes * 60.0 + seconds
                                                                                  : -1;
}

// The longest pause between two buffers the audio sink rendered, after the first, in seconds; -1 without two.
double LongestPause(const std::string& gstLog, double& bufferSeconds) {
  std::ifstream in(gstLog);
  std::string line;
  std::vector<double> renders;
  // Both texts must be on the line, since the sink logs much else at this level.
  while (std::getline(in, line))
    if (line.find("basesink") != std::string::npos && line.find("rendering object") != std::string::npos)
      renders.push_back(LineTime(line));
  // Lines without a readable time came back as -1; left in, they would make a huge false step to
  // the next buffer.
  std::erase_if(renders, [](double t) { return t < 0; });
  // An early return leaves bufferSeconds as the caller set it.
  if (renders.size() < 3) return -1;
  std::vector<double> steps;
  for (size_t i = 1; i < renders.size(); ++i) steps.push_back(renders[i] - renders[i - 1]);
  std::vector<double> sorted = steps;
  std::sort(sorted.begin(), sorted.end());
  // The median stands for the usual buffer length because one long pause cannot shift it. Steps of
  // 0.02, 0.02, 0.50 and 0.02 s give a median of 0.02 and a maximum of 0.50, so the caller gets a
  // gap of 0.48 s.
  bufferSeconds = sorted[sorted.size() / 2];
  return *std::max_element(steps.begin(), steps.end());
}

struct SRun {
  double gap = -1;          // seconds of silence between the songs
  double buffer = 0;        // the sink's usual step
  double statusSeconds = 0; // our side: first PLAYING to second PLAYING
};

// Plays the two files on a fresh gmediarender; false when something did not come up.
// Both runs use one renderer identity: rows are also found by address.
bool RunQueue(bool handOver, CDevices& devices, const std::vector<int64_t>& files, const std::string& root,
              const std::string& uuid, SRun& run) {
  // Each mode gets its own log and output file, so the second run cannot read the first one's
  // lines.
  const std::string name = handOver ? "next" : "end";
  const std::string gstLog = root + "gst-" + name + ".log", out = root + "gmediarender-" + name + ".out";
  bench::CBenchProcess renderer;
  // With sync=true the fake sink holds each buffer until its clock time, so the log times are
  // playing times. Level 6 of basesink writes the lines LongestPause looks for, and the no-colour
  // setting keeps escape codes out of them.
  if (!renderer.Start({"gmediarender", "-I", kRendererInterface, "-p", handOver ? "49760" : "49761", "-f",
                       "Gap Renderer", "-u", uuid, "--gstout-audiopipe", "fakesink sync=true", "--gstout-videosink",
                       "fakesink", "--logfile", "stdout"},
                      {"GST_DEBUG=basesink:6", "GST_DEBUG_NO_COLOR=1", "GST_DEBUG_FILE=" + gstLog},
                      out)) {
    std::printf("gmediarender did not start\n");
    return false;
  }
  // Rereads the whole output until the ready message shows. Running out of time is no error here:
  // the search for the renderer further down decides.
  for (const auto end = Clock::now() + 30s; Clock::now() < end;) {
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("Ready for rendering") != std::string::npos) break;
    std::this_thread::sleep_for(20ms);
  }
  CControlPoint::Options options = CDBCtrlPoint::DefaultOptions();
  options.addresses = {kServerAddress};
  options.mx = 1;
  options.search_repeat = 5000ms;
  CDBCtrlPoint point(options, nullptr);
  CVXMMediaController controller(point, devices);
  // Stands in for the icon download, so no icon is fetched during the run.
  controller.SetIconFetcher([](const std::string&, int64_t) { return 0; });
  point.AddListener(&controller);
  // Every return after a successful point.Start() goes through this. The listener is taken off
  // first, while the controller still exists.
  const auto stop = [&] {
    point.RemoveListener(&controller);
    point.Stop();
  };
  if (point.Start() != KIT_SUCCESS) return false;
  CUpnpDeviceRef found;
  // Finding the renderer does not end the wait; a media server must be known to the controller
  // too. The pair is polled for at most 30 s.
  for (const auto end = Clock::now() + 30s; Clock::now() < end && (controller.FindRenderer(uuid, found) != KIT_SUCCESS ||
                                                                   controller.GetMediaServers().empty());)
    std::this_thread::sleep_for(20ms);
  // The queue rows and the player are keyed by the database ID of the device, not by its UUID, so
  // its row is needed as well.
  std::unique_ptr<CDBDevice> row;
  CDBConfig* config = CDBConfig::GetDB(false, false);
  if (!found || !config->GetDeviceByUUID(uuid, row) || !row) {
    std::printf("the renderer was not found\n");
    stop();
    return false;
  }
  CDB* db = CDB::GetDB(false);
  // Removes the queue left by the run before. Positions start at 1.
  Exec(*db, "DELETE FROM RemotePlayerFiles");
  for (size_t i = 0; i < files.size(); ++i) db->AddRemotePlayerFile(files[i], row->ID, static_cast<int32_t>(i + 1));
  CStatuses statuses;
  CThreadRemotePlayer::Options playerOptions;
  // The one player setting that differs between the two runs.
  playerOptions.handOverNext = handOver;
  CThreadRemotePlayer player(row->ID, &controller, statuses, playerOptions);
  if (player.Start() != 0) {
    stop();
    return false;
  }
  player.PostPlayFile(0);
  const std::string first = std::to_string(files[0]), second = std::to_string(files[1]);
  // Status 2 is the PLAYING that statusSeconds is measured between. Each wait is skipped once an
  // earlier one has failed, so a dead queue costs 15 s and not 45.
  bool played = statuses.WaitFor(first + "=2", 15s);
  const auto firstPlaying = Clock::now();
  played = played && statuses.WaitFor(second + "=2", 15s);
  run.statusSeconds = std::chrono::duration<double>(Clock::now() - firstPlaying).count();
  played = played && statuses.WaitFor(second + "=0", 15s);
  // The player goes first because it uses the controller, then the control point, then the
  // renderer. This happens before played is checked, so a failed run is cleaned up too.
  player.Stop();
  player.Wait(10000);
  stop();
  renderer.Stop();
  if (!played) {
    std::printf("the queue did not play through\n");
    return false;
  }
  run.gap = LongestPause(gstLog, run.buffer) - run.buffer;
  // Too few buffers in the log give -1 - 0 = -1, which fails here. A real gap is the maximum less
  // the median and cannot be below 0.
  return run.gap > -1;
}

}  // namespace

int main() {
  CTempHome home;
  if (!home.Ok()) return 1;
  if (std::getenv("VXM_BENCH_LOG"))
    CLogManager::Instance().Configure("plist:.handlers=ConsoleHandler;.level=ALL");
  else
    CLogManager::Instance().SetEnabled(false);
  CDB* db = CDB::GetDB(true);
  CDBConfig* config = CDBConfig::GetDB(true, true);
  if (!db || !db->IsOpen() || !config || !config->IsOpen()) return 1;
  config->SetServerNameAndPort("Vexmira Media", kServerPort);
  // Must come before AddTone, which links the tones to these rows.
  Exec(*db, "INSERT INTO Metadata VALUES(NULL, 23, 'wav')");
  Exec(*db, "INSERT INTO Metadata VALUES(NULL, 2, 'wav')");
  // A braced list is evaluated from left to right, so first.wav is inserted first and is files[0].
  const std::vector<int64_t> files = {AddTone(*db, home.Root(), "first.wav", 440), AddTone(*db, home.Root(), "second.wav", 660)};
  if (!files[0] || !files[1]) {
    std::printf("ffmpeg could not make the tones\n");
    return 1;
  }
  CDevices devices;
  if (!devices.Loaded) return 1;
  CDBMediaServer::Options options;
  options.addresses = {kServerAddress};
  options.port = kServerPort;
  options.server_header = CVexmiraMediaServer::DefaultServerHeader();
  CDBMediaServer server(options, devices, "Gap Bench Server", CUuid::Generate());
  if (server.Start() != KIT_SUCCESS) return 1;
  std::printf("two %d s tones queued on gmediarender (audio sink timed to the clock)\n", kSeconds);
  int result = 0;
  const std::string uuid = CUuid::Generate();
  // A failed run sets the exit code, but the other way is still measured.
  for (const bool handOver : {true, false}) {
    SRun run;
    if (!RunQueue(handOver, devices, files, home.Root(), uuid, run)) {
      result = 1;
      continue;
    }
    std::printf("%-48s gap %6.0f ms  (sink step %.0f ms; ours: first to second PLAYING %.2f s)\n",
                handOver ? "next song handed over (SetNextAVTransportURI):" : "next song started at the end:",
                run.gap * 1000.0, run.buffer * 1000.0, run.statusSeconds);
  }
  server.Stop();
  return result;
}
