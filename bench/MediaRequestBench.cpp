// A library video file through the whole media-request path (identification,
// item look-up, headers, Streaming row, zero-copy body) beside nginx serving
// the same file: throughput at 1 and 4 clients, time to the first byte of a
// 1 MB range from the middle, and process CPU per GB. The device host
// announces itself, so run it in the private namespace:
//   scripts/bench-media-request.sh   (makes the file and starts nginx on 127.0.0.1)
// Usage: bench_MediaRequestBench <file> <nginx port> <nginx master pid>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/devices/Devices.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/Uuid.h"
#include "server/DBMediaServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sends one GET and reads the whole answer; body bytes, -1 on failure.
// `firstByte` gets the time to the first body byte.
long long Get(uint16_t port, const std::string& target, const std::string& extra, double* firstByte = nullptr) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto start = Clock::now();
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Bench/1\r\n" + extra +
                              "Connection: close\r\n\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::vector<char> buffer(1 << 20);
  std::string head;
  long long body = 0;
  bool inBody = false;
  ssize_t n;
  while ((n = recv(fd, buffer.data(), buffer.size(), 0)) > 0) {
    if (inBody) {
      body += n;
      continue;
    }
    head.append(buffer.data(), static_cast<size_t>(n));
    const size_t end = head.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    inBody = true;
    body = static_cast<long long>(head.size() - end - 4);
    if (firstByte) *firstByte = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  close(fd);
  return inBody ? body : -1;
}

double CpuSeconds(pid_t pid) {
  if (pid == 0) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  // nginx: the master and its workers (children), from /proc in clock ticks.
  auto ticks = [](const std::string& id) {
    std::ifstream in("/proc/" + id + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = close + 2; i <= line.size(); ++i) {
      if (i == line.size() || line[i] == ' ') {
        fields.push_back(field);
        field.clear();
      } else {
        field += line[i];
      }
    }
    return fields.size() > 12 ? std::atof(fields[11].c_str()) + std::atof(fields[12].c_str()) : 0.0;
  };
  double total = ticks(std::to_string(pid));
  const std::string command = "ps -o pid= --ppid " + std::to_string(pid);
  if (FILE* pipe = popen(command.c_str(), "r")) {
    int child = 0;
    while (std::fscanf(pipe, "%d", &child) == 1) total += ticks(std::to_string(child));
    pclose(pipe);
  }
  return total / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct SFigures {
  double mbPerSecond1 = 0, mbPerSecond4 = 0, firstByteMs = 0, cpuPerGb = 0;
};

SFigures Measure(uint16_t port, const std::string& target, long long size, pid_t cpuOf) {
  SFigures figures;
  for (const int clients : {1, 4}) {
    const double cpuBefore = CpuSeconds(cpuOf);
    const auto start = Clock::now();
    std::atomic<long long> bytes{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) threads.emplace_back([&] { bytes += Get(port, target, ""); });
    for (auto& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double mb = static_cast<double>(bytes) / 1e6 / seconds;
    (clients == 1 ? figures.mbPerSecond1 : figures.mbPerSecond4) = mb;
    if (clients == 4) figures.cpuPerGb = (CpuSeconds(cpuOf) - cpuBefore) / (static_cast<double>(bytes) / 1e9);
  }
  const long long middle = size / 2;
  const std::string range = "Range: bytes=" + std::to_string(middle) + "-" + std::to_string(middle + 1048575) + "\r\n";
  double best = 1e9;
  for (int i = 0; i < 20; ++i) {
    double ms = 0;
    if (Get(port, target, range, &ms) == 1048576 && ms < best) best = ms;
  }
  figures.firstByteMs = best;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <file> <nginx port> <nginx master pid>\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  const uint16_t nginxPort = static_cast<uint16_t>(std::atoi(argv[2]));
  const pid_t nginx = std::atoi(argv[3]);
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return 1;
  CLogManager::Instance().Configure("plist:.handlers=;.level=OFF");
  CDB* db = CDB::GetDB(true);
  if (!db || !db->IsOpen()) return 1;
  CDBStatement insert(db->Handle(),
                      "INSERT INTO Files (Type,Subtype,Path,Title,SortTitle,FileSize,Duration,Bitrate,DateAdded,"
                      "DateCreated,Parental,TrackOrder,PlayCount,Rating) VALUES(11,0,?1,'Big','Big',?2,600000000,"
                      "8000000,0,45000.5,0,0,0,0)");
  insert.BindText(1, file);
  insert.BindInt64(2, info.st_size);
  insert.Step();
  const std::string id = std::to_string(sqlite3_last_insert_rowid(db->Handle()));
  CDBFuncs::SQLExecute(db->Handle(), ("INSERT INTO Metadata VALUES(NULL, 23, 'mpegts');INSERT INTO MetadataToFiles "
                                      "VALUES(last_insert_rowid()," + id + ")").c_str());
  CDevices devices;
  if (!devices.Loaded) return 1;
  CDeviceHost::Options options;
  options.addresses = {"127.0.0.1"};
  CDBMediaServer server(options, devices, "Bench", CUuid::Generate());
  if (server.Start() != KIT_SUCCESS) return 1;
  const std::string target = "/0I" + id + "I11";
  if (Get(server.Port(), target, "") != info.st_size) {
    std::fprintf(stderr, "the media request did not deliver the file\n");
    return 1;
  }
  const SFigures ours = Measure(server.Port(), target, info.st_size, 0);
  const SFigures peer = Measure(nginxPort, "/" + file.substr(file.rfind('/') + 1), info.st_size, nginx);
  std::printf("media request vs nginx, %lld bytes\n", static_cast<long long>(info.st_size));
  std::printf("  1 client : %8.0f MB/s vs %8.0f MB/s  ratio %.2f\n", ours.mbPerSecond1, peer.mbPerSecond1,
              ours.mbPerSecond1 / peer.mbPerSecond1);
  std::printf("  4 clients: %8.0f MB/s vs %8.0f MB/s  ratio %.2f\n", ours.mbPerSecond4, peer.mbPerSecond4,
              ours.mbPerSecond4 / peer.mbPerSecond4);
  std::printf("  first byte of 1 MB mid range: %.3f ms vs %.3f ms  ratio %.2f\n", ours.firstByteMs,
              peer.firstByteMs, ours.firstByteMs / peer.firstByteMs);
  std::printf("  CPU per GB (ours incl. clients): %.3f s vs %.3f s\n", ours.cpuPerGb, peer.cpuPerGb);
  server.Stop();
  return 0;
}
