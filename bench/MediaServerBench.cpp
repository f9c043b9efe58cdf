// End-to-end ContentDirectory Browse over HTTP on 127.0.0.1: a 1,000-track
// folder, pages of 50 children at 1 and at 8 concurrent keep-alive clients
// (median latency, requests per second), and the whole folder in one Browse.
// The device host announces itself, so run it in the private namespace:
//   scripts/bench-media-server.sh
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/BenchHttp.h"
#include "bench/BenchTempHome.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/devices/Devices.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/Uuid.h"
#include "server/DBMediaServer.h"

namespace {

using Clock = std::chrono::steady_clock;
// A multiple of the page size of 50: the start index in RunClient wraps at this number, so the
// last page begins at 950 and is still full. With 1,020 files a page could begin at 1,000, return
// 20, and the run would be reported as failed.
constexpr int kFiles = 1000;
constexpr int kSingleRequests = 2000;
constexpr int kClients = 8;
constexpr int kRequestsPerClient = 500;

void Exec(CDB& db, const std::string& sql) { CDBFuncs::SQLExecute(db.Handle(), sql.c_str()); }

// Fills the library inside one transaction, so SQLite commits once instead of after each of the
// thousands of inserts. Returns the folder's row id, from which main makes the object id it
// browses.
int64_t BuildFolder(CDB& db) {
  Exec(db, "BEGIN IMMEDIATE TRANSACTION");
  const int64_t folder = db.InsertFolder(30, 1, 0, 0, true, "Bench", "", 0, 0, 0, "");
  Exec(db, "INSERT INTO Metadata VALUES(NULL, 23, 'mp3')");
  // Read straight after its insert, because the next insert on this connection replaces the value.
  const int64_t container = sqlite3_last_insert_rowid(db.Handle());
  Exec(db, "INSERT INTO Metadata VALUES(NULL, 2, 'mp3')");
  const int64_t extension = sqlite3_last_insert_rowid(db.Handle());
  for (int i = 0; i < kFiles; ++i) {
    CDBStatement file(db.Handle(),
                      "INSERT INTO Files (Type,Subtype,Path,Title,SortTitle,FileSize,Duration,Bitrate,DateAdded,"
                      "DateCreated,Parental,TrackOrder,PlayCount,Rating) VALUES(10,0,?1,?2,?2,4000000,240000000,"
                      "128000,0,45000.5,0,?3,0,0)");
    // The ampersand has to be escaped in an XML answer, so every item makes the server do that
    // work.
    const std::string title = "Track " + std::to_string(i) + " & friends";
    file.BindText(1, "/media/bench/" + std::to_string(i) + ".mp3");
    // Parameter 2 stands twice in the statement, so this one bind fills both Title and SortTitle.
    file.BindText(2, title);
    // Runs from 1 to 20 and starts over: file 19 gets 20, file 20 gets 1.
    file.BindInt(3, 1 + i % 20);
    file.Step();
    const std::string id = std::to_string(sqlite3_last_insert_rowid(db.Handle()));
    Exec(db, "INSERT INTO FilesToFolders VALUES(" + id + "," + std::to_string(folder) + ")");
    Exec(db, "INSERT INTO FileStreams (FileID,Type,Codec,Bitrate,Channels,Samplerate,SampleFormat) VALUES(" + id +
                 ",10,'mp3',128000,2,44100,1)");
    Exec(db, "INSERT INTO MetadataToFiles VALUES(" + std::to_string(container) + "," + id + ")");
    Exec(db, "INSERT INTO MetadataToFiles VALUES(" + std::to_string(extension) + "," + id + ")");
  }
  Exec(db, "END TRANSACTION");
  // Gives SQLite's query planner statistics on the filled tables; without them it chooses its
  // plans from built-in guesses.
  Exec(db, "ANALYZE");
  return folder;
}

std::string BrowseRequest(uint16_t port, const std::string& control, const std::string& id, uint32_t start,
                          uint32_t count) {
  const std::string body =
      "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
      "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><ObjectID>" + id +
      "</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>" +
      std::to_string(start) + "</StartingIndex><RequestedCount>" + std::to_string(count) +
      "</RequestedCount><SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>";
  return bench::SoapPost("127.0.0.1:" + std::to_string(port), control,
                         "urn:schemas-upnp-org:service:ContentDirectory:1#Browse", body);
}

// The body of the answer to `request`, "" on an error.
std::string Exchange(bench::CHttpConnection& client, const std::string& request) {
  bench::SHttpAnswer answer;
  // The move is written out because a conditional expression would otherwise copy the body, which
  // is large for a whole folder.
  return client.Exchange(request, answer) ? std::move(answer.body) : std::string();
}

// The value below which `fraction` of the latencies lie.
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // The index is cut to a whole number and held at the last element, so a fraction of 1 stays in
  // range. For 20 values and 0.5 it is 10, the upper of the two middle ones.
  return values[std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()))];
}

double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

// CPU time of the whole process (server and client threads), in ms: steadier
// than latency on a loaded machine.
double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Latencies in ms of `count` pages of 50 on one connection.
std::vector<double> RunClient(uint16_t port, const std::string& control, const std::string& id, int count,
                              int seed, bool& ok) {
  bench::CHttpConnection client("127.0.0.1", port);
  std::vector<double> latencies;
  for (int i = 0; i < count; ++i) {
    // Start indexes go 0, 50, up to 950 and back to 0 at request 20. The seed shifts a client by
    // whole pages, so client 3 begins at 150 and the clients do not all ask for the same page at
    // once. The request is made before the clock starts.
    const auto request = BrowseRequest(port, control, id, static_cast<uint32_t>((i * 50 + seed * 50) % kFiles), 50);
    const auto start = Clock::now();
    const std::string answer = Exchange(client, request);
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // A failed exchange gives an empty answer, which lacks this text too, so both cases clear the
    // flag. Nothing sets it back, and main ends with 1.
    if (answer.find("<NumberReturned>50</NumberReturned>") == std::string::npos) ok = false;
  }
  return latencies;
}

}  // namespace

int main() {
  // Declared first in main, so it is destroyed last, after the devices and the server.
  CTempHome home;
  if (!home.Ok()) return 1;
  CLogManager::Instance().Configure("plist:.handlers=;.level=OFF");
  CDB* db = CDB::GetDB(true);
  if (!db || !db->IsOpen()) {
    std::fprintf(stderr, "cannot open the library\n");
    return 1;
  }
  const std::string id = "0I" + std::to_string(BuildFolder(*db)) + "I30";
  CDevices devices;
  if (!devices.Loaded) {
    std::fprintf(stderr, "cannot read the device definitions\n");
    return 1;
  }
  CDeviceHost::Options options;
  options.addresses = {"127.0.0.1"};
  CDBMediaServer server(options, devices, "Bench", CUuid::Generate());
  if (server.Start() != KIT_SUCCESS) {
    std::fprintf(stderr, "cannot start the media server\n");
    return 1;
  }
  const uint16_t port = server.Port();
  const std::string control = "/" + server.uuid + "/ContentDirectory/control.xml";
  bool ok = true;
  // These 50 pages go through the folder two and a half times. Their latencies are dropped, but a
  // short page here still fails the run.
  RunClient(port, control, id, 50, 0, ok);  // warm-up: identification, statements

  // Taken after the warm-up, so the CPU per request covers the timed requests alone. It includes
  // the client's share, as client and server are one process.
  const double cpu = CpuMs();
  auto single = RunClient(port, control, id, kSingleRequests, 0, ok);
  std::printf("Browse 50 of %d, 1 client:  median %.3f ms, p99 %.3f ms over %d requests (CPU %.3f ms each)\n",
              kFiles, Median(single), Percentile(single, 0.99), kSingleRequests,
              (CpuMs() - cpu) / kSingleRequests);

  // Sized before the threads start: each one writes its own element, and the vector must not grow
  // meanwhile.
  std::vector<std::vector<double>> results(kClients);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int c = 0; c < kClients; ++c)
    threads.emplace_back([&, c] { results[c] = RunClient(port, control, id, kRequestsPerClient, c, ok); });
  for (auto& t : threads) t.join();
  // Wall time from before the first thread to the last join, so the rate also carries the starting
  // of the threads, which the latencies leave out.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (const auto& r : results) all.insert(all.end(), r.begin(), r.end());
  std::printf("Browse 50 of %d, %d clients: median %.3f ms, p99 %.3f ms, %.0f requests/s\n", kFiles, kClients,
              Median(all), Percentile(all, 0.99), all.size() / seconds);

  bench::CHttpConnection client("127.0.0.1", port);
  std::vector<double> whole;
  std::string answer;
  for (int i = 0; i < 20; ++i) {
    const auto t0 = Clock::now();
    // A RequestedCount of 0 asks for all children in ContentDirectory. The server may still cut
    // its answer, which is why the returned number is printed with the time.
    answer = Exchange(client, BrowseRequest(port, control, id, 0, 0));
    whole.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  // The tag is 16 characters long, so the number begins 16 after this position and ends at the
  // next angle bracket. Only the last of the 20 answers is looked at.
  const size_t at = answer.find("<NumberReturned>");
  std::printf("Browse all of %d (answer limit applies): median %.3f ms, NumberReturned %s, %zu bytes\n", kFiles,
              Median(whole), at == std::string::npos ? "?" : answer.substr(at + 16, answer.find('<', at + 16) - at - 16).c_str(),
              answer.size());
  server.Stop();
  if (!ok) {
    std::fprintf(stderr, "some answers were not full pages\n");
    return 1;
  }
  return 0;
}
