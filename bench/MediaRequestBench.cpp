// A library video file through the whole media-request path (identification,
// item look-up, headers, Streaming row, zero-copy body) beside nginx serving
// the same file: throughput at 1 and 4 clients, time to the first byte of a
// 1 MB range from the middle, and the server process's CPU per GB (the server
// runs in a child process; the clients' CPU is not counted). The device host
// announces itself, so run it in the private namespace:
//   scripts/bench-media-request.sh   (makes the file and starts nginx on 127.0.0.1)
// Usage: bench_MediaRequestBench <file> <nginx port> <nginx master pid>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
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

// CPU seconds of a process and its children (nginx: the master and its
// workers), from /proc in clock ticks. A process's own figure holds its
// threads, ended ones too.
double CpuSeconds(pid_t pid) {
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

// One server under test and what was measured of it.
struct SServer {
  uint16_t port;
  std::string target;
  pid_t pid;
  double mbPerSecond1 = 0, mbPerSecond4 = 0, firstByteMs = 0, cpuPerGb = 0;
  std::vector<double> rounds1{}, rounds4{};  // MB/s of each round
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median over the rounds of ours / peer in the same round: each pair ran
// back to back, so a change in the machine's load touches both alike.
double PairedRatio(const std::vector<double>& ours, const std::vector<double>& peer) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size() && i < peer.size(); ++i)
    if (peer[i] > 0) ratios.push_back(ours[i] / peer[i]);
  return Median(ratios);
}

// `clients` reading the whole file at once: MB/s; adds the bytes moved and
// the server's CPU seconds.
double Throughput(const SServer& server, int clients, long long& moved, double& cpu) {
  const double cpuBefore = CpuSeconds(server.pid);
  const auto start = Clock::now();
  std::atomic<long long> bytes{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) threads.emplace_back([&] { bytes += Get(server.port, server.target, ""); });
  for (auto& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  cpu += CpuSeconds(server.pid) - cpuBefore;
  moved += bytes;
  return static_cast<double>(bytes) / 1e6 / seconds;
}

// The servers take turns, so that a change in the machine's load hits each
// alike: the fastest of `rounds` runs at 1 and 4 clients, CPU per GB over all
// of them, and the median time to the first byte of a 1 MB range from the middle.
void Measure(std::vector<SServer>& servers, long long size, int rounds, int requests) {
  std::vector<long long> moved(servers.size(), 0);
  std::vector<double> cpu(servers.size(), 0);
  for (int round = 0; round < rounds; ++round) {
    for (const int clients : {1, 4}) {
      for (size_t i = 0; i < servers.size(); ++i) {
        double& best = clients == 1 ? servers[i].mbPerSecond1 : servers[i].mbPerSecond4;
        const double rate = Throughput(servers[i], clients, moved[i], cpu[i]);
        (clients == 1 ? servers[i].rounds1 : servers[i].rounds4).push_back(rate);
        best = std::max(best, rate);
      }
    }
  }
  const long long middle = size / 2;
  const std::string range = "Range: bytes=" + std::to_string(middle) + "-" + std::to_string(middle + 1048575) + "\r\n";
  std::vector<std::vector<double>> times(servers.size());
  for (int request = 0; request < requests; ++request) {
    for (size_t i = 0; i < servers.size(); ++i) {
      double ms = 0;
      if (Get(servers[i].port, servers[i].target, range, &ms) == 1048576) times[i].push_back(ms);
      // What a server does after an answer (its records) stays out of the next one's time.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  for (size_t i = 0; i < servers.size(); ++i) {
    servers[i].cpuPerGb = cpu[i] / (static_cast<double>(moved[i]) / 1e9);
    std::sort(times[i].begin(), times[i].end());
    servers[i].firstByteMs = times[i].empty() ? 0 : times[i][times[i].size() / 2];
  }
}

// The library and the media server, alone in this process: the file as a
// video item; writes the port to `ready`, then serves until `stop` closes.
int RunServer(const std::string& file, long long size, int ready, int stop) {
  CLogManager::Instance().Configure("plist:.handlers=;.level=OFF");
  // The program's worker threads keep each database open for its whole run;
  // this thread does the same, so a request's own connections are never the
  // last ones (whose closing folds the write-ahead log back, with its syncs).
  CDB* db = CDB::GetDB(true);
  CDBHelper* helper = CDBHelper::GetDB(true);
  CDBConfig* config = CDBConfig::GetDB(true, false);
  if (!db || !db->IsOpen() || !helper || !helper->IsOpen() || !config || !config->IsOpen()) return 1;
  CDBStatement insert(db->Handle(),
                      "INSERT INTO Files (Type,Subtype,Path,Title,SortTitle,FileSize,Duration,Bitrate,DateAdded,"
                      "DateCreated,Parental,TrackOrder,PlayCount,Rating) VALUES(11,0,?1,'Big','Big',?2,600000000,"
                      "8000000,0,45000.5,0,0,0,0)");
  insert.BindText(1, file);
  insert.BindInt64(2, size);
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
  const std::string answer = std::to_string(server.Port()) + " " + id + "\n";
  if (write(ready, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return 1;
  char byte;
  while (read(stop, &byte, 1) > 0) {
  }
  server.Stop();
  return 0;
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
  const int rounds = std::getenv("ROUNDS") ? std::max(1, std::atoi(std::getenv("ROUNDS"))) : 5;
  const int requests = std::getenv("REQUESTS") ? std::max(1, std::atoi(std::getenv("REQUESTS"))) : 41;
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return 1;
  // The server runs in a child process, so that its CPU is counted apart from the clients'.
  int ready[2], stop[2];
  if (pipe(ready) != 0 || pipe(stop) != 0) return 1;
  const pid_t server = fork();
  if (server < 0) return 1;
  if (server == 0) {
    close(ready[0]);
    close(stop[1]);
    _exit(RunServer(file, info.st_size, ready[1], stop[0]));
  }
  close(ready[1]);
  close(stop[0]);
  char text[64] = {};
  unsigned port = 0;
  long long id = 0;
  if (read(ready[0], text, sizeof text - 1) <= 0 || std::sscanf(text, "%u %lld", &port, &id) != 2) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  const std::string target = "/0I" + std::to_string(id) + "I11";
  int status = 0;
  if (Get(static_cast<uint16_t>(port), target, "") != info.st_size) {
    std::fprintf(stderr, "the media request did not deliver the file\n");
    status = 1;
  } else {
    std::vector<SServer> servers = {{static_cast<uint16_t>(port), target, server},
                                    {nginxPort, "/" + file.substr(file.rfind('/') + 1), nginx}};
    Measure(servers, info.st_size, rounds, requests);
    const SServer& ours = servers[0];
    const SServer& peer = servers[1];
    std::printf("media request vs nginx, %lld bytes, best of %d rounds\n", static_cast<long long>(info.st_size),
                rounds);
    std::printf("  1 client : %8.0f MB/s vs %8.0f MB/s  ratio %.2f (target >= 0.95), median of paired rounds %.2f\n",
                ours.mbPerSecond1, peer.mbPerSecond1, ours.mbPerSecond1 / peer.mbPerSecond1,
                PairedRatio(ours.rounds1, peer.rounds1));
    std::printf("  4 clients: %8.0f MB/s vs %8.0f MB/s  ratio %.2f (target >= 0.95), median of paired rounds %.2f\n",
                ours.mbPerSecond4, peer.mbPerSecond4, ours.mbPerSecond4 / peer.mbPerSecond4,
                PairedRatio(ours.rounds4, peer.rounds4));
    std::printf("  first byte of a 1 MB mid range (median): %.3f ms vs %.3f ms  ratio %.2f (target <= 1.2)\n",
                ours.firstByteMs, peer.firstByteMs, ours.firstByteMs / peer.firstByteMs);
    std::printf("  server CPU per GB: %.3f s vs %.3f s  ratio %.2f (target <= 1)\n", ours.cpuPerGb, peer.cpuPerGb,
                ours.cpuPerGb / peer.cpuPerGb);
  }
  close(stop[1]);
  waitpid(server, nullptr, 0);
  return status;
}
