// The kit's HTTP server beside nginx on loopback: a large file from a
// file-range body (MB/s and server CPU seconds per GB) and small memory bodies
// at 8 connections (requests per second), a small answer on a new connection
// (median milliseconds). Run by scripts/bench-http.sh, which
// starts nginx; usage:
//   bench_HttpServerBench <folder> <nginx port> <nginx master pid>
// <folder> holds big.bin and small.bin, which nginx serves as /big.bin and /small.bin.
// "bench_HttpServerBench --free-port" prints a free loopback port for nginx.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/HttpServer.h"
#include "kit/Result.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFileRuns = 15;
constexpr int kConnections = 8;
constexpr double kSmallSeconds = 3.0;

class CBenchHandler : public CHttpRequestHandler {
public:
  explicit CBenchHandler(std::string folder) : m_folder(std::move(folder)) {
    std::ifstream in(m_folder + "/small.bin", std::ios::binary);
    m_small.assign(std::istreambuf_iterator<char>(in), {});
  }
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override {
    if (request.Path() == "/small.bin") {
      response.SetBody(m_small);
      return KIT_SUCCESS;
    }
    if (request.Path() == "/big.bin" && response.SetFileBody(m_folder + "/big.bin")) return KIT_SUCCESS;
    return KIT_ERROR_NO_SUCH_ITEM;
  }

private:
  std::string m_folder;
  std::string m_small;
};

// Runs the kit's server in a child process until the parent closes the pipe.
pid_t StartKitServer(const std::string& folder, int& port) {
  int ready[2], quit[2];
  if (pipe(ready) != 0 || pipe(quit) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    close(quit[1]);
    CBenchHandler handler(folder);
    CHttpServer::Options options;
    options.address = CSocketAddress("127.0.0.1", 0);
    CHttpServer server(handler, options);
    int bound = server.Start() == KIT_SUCCESS ? server.BoundAddress().Port() : 0;
    if (write(ready[1], &bound, sizeof(bound)) != sizeof(bound)) _exit(1);
    char byte;
    while (read(quit[0], &byte, 1) > 0) {
    }
    server.Stop();
    _exit(0);
  }
  close(ready[1]);
  close(quit[0]);
  if (read(ready[0], &port, sizeof(port)) != sizeof(port)) port = 0;
  close(ready[0]);
  return child;  // quit[1] stays open until the process ends
}

// A small file of /proc; empty when it is gone (the process ended meanwhile).
std::string ReadProcFile(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    size_t got = std::fread(buffer, 1, sizeof(buffer), file);
    text.assign(buffer, got);
    std::fclose(file);
  }
  return text;
}

// Processes to watch: `pid` and its direct children (nginx workers).
std::vector<std::string> Family(pid_t pid) {
  std::vector<std::string> family;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::string text = ReadProcFile(std::string("/proc/") + entry->d_name + "/stat");
    size_t close = text.rfind(')');
    if (close == std::string::npos || close + 4 >= text.size()) continue;
    pid_t parent = std::atoi(text.c_str() + close + 4);  // after ") S "
    if (std::atoi(entry->d_name) == pid || parent == pid) family.push_back(entry->d_name);
  }
  closedir(proc);
  return family;
}

// Nanoseconds on CPU of every live thread of `pid` and its children, by
// thread (the scheduler's own count, not clock ticks).
std::map<std::string, double> CpuByThread(pid_t pid) {
  std::map<std::string, double> threads;
  for (const std::string& process : Family(pid)) {
    std::string folder = "/proc/" + process + "/task";
    DIR* tasks = opendir(folder.c_str());
    if (tasks == nullptr) continue;
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      std::string text = ReadProcFile(folder + "/" + entry->d_name + "/schedstat");
      if (!text.empty()) threads[entry->d_name] = std::atof(text.c_str());
    }
    closedir(tasks);
  }
  return threads;
}

// CPU seconds used between two snapshots; threads that appeared count in full.
double CpuBetween(const std::map<std::string, double>& before, const std::map<std::string, double>& after) {
  double ns = 0;
  for (const auto& [thread, value] : after) {
    auto earlier = before.find(thread);
    ns += value - (earlier == before.end() ? 0 : earlier->second);
  }
  return ns / 1e9;
}

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends a GET and reads one answer with a Content-Length; returns the body
// size, -1 on failure. `buffer` carries bytes already read past the answer.
long long Get(int fd, const std::string& path, std::vector<char>& scratch, std::string& pending) {
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return -1;
  size_t end;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    ssize_t got = recv(fd, scratch.data(), 65536, 0);
    if (got <= 0) return -1;
    pending.append(scratch.data(), static_cast<size_t>(got));
  }
  std::string head = pending.substr(0, end);
  std::transform(head.begin(), head.end(), head.begin(), ::tolower);
  size_t at = head.find("content-length:");
  if (head.compare(0, 12, "http/1.1 200") != 0 || at == std::string::npos) return -1;
  long long length = std::atoll(head.c_str() + at + 15);
  long long have = static_cast<long long>(pending.size() - end - 4);
  if (have >= length) {
    pending.erase(0, end + 4 + static_cast<size_t>(length));
    return length;
  }
  pending.clear();
  while (have < length) {
    size_t want = static_cast<size_t>(std::min<long long>(length - have, static_cast<long long>(scratch.size())));
    ssize_t got = recv(fd, scratch.data(), want, 0);
    if (got <= 0) return -1;
    have += got;
  }
  return length;
}

struct FileRun {
  double mbPerSecond = 0;
  double cpuPerGib = 0;  // server CPU seconds per GiB sent
};

// One download on a new connection; the CPU is read before the connection
// closes, while its server thread still exists.
FileRun MeasureFile(int port, pid_t server) {
  std::vector<char> scratch(4 << 20);
  int fd = Connect(port);
  if (fd < 0) return {};
  std::string pending;
  auto before = CpuByThread(server);
  auto start = Clock::now();
  long long size = Get(fd, "/big.bin", scratch, pending);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double cpu = CpuBetween(before, CpuByThread(server));
  close(fd);
  if (size <= 0) return {};
  return {static_cast<double>(size) / seconds / 1e6, cpu / (static_cast<double>(size) / (1 << 30))};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double MeasureSmall(int port) {
  std::atomic<long long> total{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> clients;
  const auto until = Clock::now() + std::chrono::duration<double>(kSmallSeconds);
  auto start = Clock::now();
  for (int i = 0; i < kConnections; ++i)
    clients.emplace_back([&] {
      std::vector<char> scratch(65536);
      std::string pending;
      int fd = Connect(port);
      long long count = 0;
      while (Clock::now() < until) {
        if (Get(fd, "/small.bin", scratch, pending) != 1024) {
          failed = true;
          break;
        }
        ++count;
      }
      close(fd);
      total += count;
    });
  for (std::thread& client : clients) client.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return failed ? 0 : static_cast<double>(total) / seconds;
}

// Median time to the whole answer of /small.bin on a new connection
// (connect, request, answer): what a client that does not keep connections waits.
double NewConnectionMs(int port) {
  std::vector<double> times;
  std::vector<char> scratch(65536);
  for (int run = 0; run < 301; ++run) {
    const auto start = Clock::now();
    const int fd = Connect(port);
    std::string pending;
    const bool ok = fd >= 0 && Get(fd, "/small.bin", scratch, pending) == 1024;
    if (fd >= 0) close(fd);
    if (!ok) return 0;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return Median(times);
}

}  // namespace

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  socklen_t size = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return 0;
  close(fd);
  return ntohs(address.sin_port);
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--free-port") {
    std::printf("%d\n", FreePort());
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <folder> <nginx port> <nginx master pid>\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::string folder = argv[1];
  int nginxPort = std::atoi(argv[2]);
  pid_t nginx = std::atoi(argv[3]);
  int kitPort = 0;
  pid_t kit = StartKitServer(folder, kitPort);
  if (kit <= 0 || kitPort == 0) {
    std::fprintf(stderr, "kit server did not start\n");
    return 1;
  }
  struct stat info {};
  stat((folder + "/big.bin").c_str(), &info);
  std::printf("file: %.0f MB, %d runs each, alternating; medians of rate and CPU\n",
              static_cast<double>(info.st_size) / 1e6, kFileRuns);
  // Warm the page cache and both servers, then alternate so that both see the same noise.
  MeasureFile(nginxPort, nginx);
  MeasureFile(kitPort, kit);
  std::vector<double> nginxRate, nginxCpu, kitRate, kitCpu;
  for (int run = 0; run < kFileRuns; ++run) {
    FileRun a = MeasureFile(nginxPort, nginx);
    FileRun b = MeasureFile(kitPort, kit);
    nginxRate.push_back(a.mbPerSecond);
    nginxCpu.push_back(a.cpuPerGib);
    kitRate.push_back(b.mbPerSecond);
    kitCpu.push_back(b.cpuPerGib);
  }
  struct {
    double mbPerSecond, cpuPerGb;
  } nginxFile{Median(nginxRate), Median(nginxCpu)}, kitFile{Median(kitRate), Median(kitCpu)};
  auto spread = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return std::make_pair(values.front(), values.back());
  };
  auto [nginxLow, nginxHigh] = spread(nginxCpu);
  auto [kitLow, kitHigh] = spread(kitCpu);
  std::printf("nginx file: %8.0f MB/s  %.3f server CPU s/GiB (runs %.3f..%.3f)\n", nginxFile.mbPerSecond,
              nginxFile.cpuPerGb, nginxLow, nginxHigh);
  std::printf("kit   file: %8.0f MB/s  %.3f server CPU s/GiB (runs %.3f..%.3f)\n", kitFile.mbPerSecond,
              kitFile.cpuPerGb, kitLow, kitHigh);
  const double nginxNew = NewConnectionMs(nginxPort);
  const double kitNew = NewConnectionMs(kitPort);
  std::printf("nginx new connection: %.3f ms (1 KB answer, median)\n", nginxNew);
  std::printf("kit   new connection: %.3f ms (1 KB answer, median)\n", kitNew);
  double nginxSmall = MeasureSmall(nginxPort);
  double kitSmall = MeasureSmall(kitPort);
  std::printf("nginx small: %8.0f requests/s (1 KB, %d connections)\n", nginxSmall, kConnections);
  std::printf("kit   small: %8.0f requests/s (1 KB, %d connections)\n", kitSmall, kConnections);
  double rateRatio = nginxFile.mbPerSecond > 0 ? kitFile.mbPerSecond / nginxFile.mbPerSecond : 0;
  double cpuRatio = nginxFile.cpuPerGb > 0 ? kitFile.cpuPerGb / nginxFile.cpuPerGb : 0;
  double smallRatio = nginxSmall > 0 ? kitSmall / nginxSmall : 0;
  std::printf("ratio file rate kit/nginx:    %.3f (target >= 0.90) %s\n", rateRatio,
              rateRatio >= 0.9 ? "ok" : "BELOW");
  std::printf("ratio file CPU/GB kit/nginx:  %.3f (target <= 1.00) %s\n", cpuRatio,
              cpuRatio <= 1.0 ? "ok" : "ABOVE");
  std::printf("ratio small requests/s kit/nginx: %.3f\n", smallRatio);
  std::printf("ratio new connection kit/nginx:   %.3f\n", nginxNew > 0 ? kitNew / nginxNew : 0);
  kill(kit, SIGTERM);
  waitpid(kit, nullptr, 0);
  return 0;
}
