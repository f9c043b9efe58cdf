// The server program's start and memory figures: time from start to the first
// description answered, idle RSS after start, and RSS after an hour-equivalent
// of Browse requests (18,000), on an empty library or one of N files
// (argument). Runs only inside scripts/netns-run.sh: the server announces on
// every interface.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "kit/HttpClient.h"
#include "kit/LogManager.h"

// Measures the server as a separate process, seen from outside through /proc and HTTP. The library
// is first built in this process, under a temporary data folder named in the environment, and its
// databases are closed before the server is spawned with that same environment, which is what
// environ is needed for. Then the program acts as a client: it polls for the device description,
// lets the server settle, sends the Browse requests and reads the memory in between. The server
// must still be alive for each reading, so it is ended after the last one.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kServer = "http://10.254.1.1:53180";
// 5 requests a second for 3600 seconds.
constexpr int kBrowseRequests = 18000;
constexpr int kWarmRequests = 1000;

// Resident memory from a line such as "VmRSS:   12345 kB": 6 is the length of the label, and atol
// skips the blanks and stops at the unit. Returns -1 when there is no such line, as for a process
// that has ended.
long RssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0)
      return std::atol(line.c_str() + 6);
  }
  return -1;
}

// User and system CPU time the process used so far, in milliseconds.
double CpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The program name stands in parentheses and may itself hold blanks or parentheses, so the
  // fields are counted from the last one.
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos)
    return -1;
  unsigned long long user = 0, system = 0;
  // Skips the eleven fields from the state on, to reach user and system time. Skipped fields do
  // not count in the result, hence 2.
  if (std::sscanf(text.c_str() + paren + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                  &system) != 2)
    return -1;
  // The kernel counts in clock ticks: at 100 ticks per second, 12 ticks are 120 ms.
  return (user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The averages over one and five minutes, printed so that a figure from a busy machine can be
// recognised.
std::string LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five;
  loadavg >> one >> five;
  return one + " " + five;
}

// `count` music files in one folder below the music root.
bool BuildLibrary(int count) {
  // Writes rows alone; no music file is created on disk.
  CDBConfig::GetDB(true, true);
  CDB* db = CDB::GetDB(true);
  if (!db || !db->IsOpen())
    return false;
  // One transaction for all rows, so that a large library does not pay for a commit per insert.
  CDBFuncs::SQLExecute(db->Handle(), "BEGIN IMMEDIATE TRANSACTION");
  const int64_t folder = db->InsertFolder(32, db->GetFolderIDBySubtype(3), 0, 19, true, "Bench", "", 4, 0, 0,
                                          "/media/bench/");
  for (int i = 0; i < count; ++i) {
    CDBStatement file(db->Handle(), "INSERT INTO Files (Type,Subtype,Path,Title,SortTitle,FileName) "
                                    "VALUES(10,0,?1,?2,?2,?3)");
    const std::string name = "Song " + std::to_string(i) + ".mp3";
    file.BindText(1, "/media/bench/" + name);
    file.BindText(2, "Song " + std::to_string(i));
    file.BindText(3, name);
    file.Step();
    CDBStatement link(db->Handle(), "INSERT INTO FilesToFolders VALUES(?1,?2)");
    // Still the ID of the Files row, because the link itself is inserted by the Step below.
    link.BindInt64(1, sqlite3_last_insert_rowid(db->Handle()));
    link.BindInt64(2, folder);
    link.Step();
  }
  CDBFuncs::SQLExecute(db->Handle(), "END TRANSACTION");
  // Closed here so that this process holds no connection while the server works on the same
  // databases.
  CDB::CloseDB(true);
  CDBConfig::CloseDB(true);
  return true;
}

// Returns the HTTP status, or 0 when no answer came, so callers can compare with 200 for both
// cases. The SOAP headers are set when an action is given.
int Send(CHttpClient& client, const std::string& method, const std::string& path, const std::string& body = "",
         const std::string& action = "") {
  CHttpClient::Request request;
  request.method = method;
  request.url = kServer + path;
  request.localAddress = "10.254.1.2";
  request.timeoutMs = 5000;
  request.body = body;
  if (!action.empty()) {
    request.headers.Set("SOAPACTION", action);
    request.headers.Set("Content-Type", "text/xml; charset=\"utf-8\"");
  }
  CHttpClient::Response response;
  return client.Send(request, response) == 0 ? response.status : 0;
}

// Asks for the first 50 direct children of object 0, the root of the content directory.
std::string BrowseBody() {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
         "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><ObjectID>0</ObjectID>"
         "<BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>0</StartingIndex>"
         "<RequestedCount>50</RequestedCount><SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>";
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("VXM_TEST_NETNS")) {
    std::fprintf(stderr, "run inside scripts/netns-run.sh\n");
    return 2;
  }
  CLogManager::Instance().Configure("plist:.level=OFF;");
  const int files = argc > 1 ? std::atoi(argv[1]) : 0;
  // A writable array, because mkdtemp puts the real name in place of the X's.
  char root[] = "/tmp/vxm-server-bench-XXXXXX";
  if (!mkdtemp(root))
    return 1;
  // Must be set before the library is built, and the spawned server inherits it.
  setenv("XDG_DATA_HOME", root, 1);
  if (!BuildLibrary(files)) {
    std::fprintf(stderr, "cannot make the library in %s\n", root);
    return 1;
  }

  char exe[] = VXM_SERVER_EXE, word[] = "foreground";
  char* args[] = {exe, word, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The order matters: output is sent to /dev/null first, then the error stream is made a copy of
  // it.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // Taken before the spawn, so loading the program counts as part of the start.
  const auto start = Clock::now();
  const int spawned = posix_spawn(&pid, exe, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s\n", exe);
    return 1;
  }
  CHttpClient client;
  int status = 0;
  // Until the server listens, Send gives 0 and the loop tries again after 1 ms. It ends after 10 s
  // at the latest, and the last status is printed with the time.
  while (Clock::now() - start < std::chrono::seconds(10) &&
         (status = Send(client, "GET", "/DeviceDescription.xml")) != 200)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double firstMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const double startCpuMs = CpuMs(pid);  // what the start costs, whatever else runs on the machine
  // Lets the work that follows the first answer finish before the idle memory is read.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long idle = RssKiB(pid);

  const std::string body = BrowseBody();
  int ok = 0;
  long warm = 0;
  {
    CHttpClient::Request request;
    request.url = std::string(kServer) + "/DeviceDescription.xml";
    request.localAddress = "10.254.1.2";
    CHttpClient::Response response;
    client.Send(request, response);
    // Takes the control path out of the description: from the end of the match's opening tag up to
    // the match. For "<controlURL>/x/ContentDirectory/control.xml" the cut-out part is "/x", and
    // the fixed ending is added again.
    const size_t at = response.body.find("/ContentDirectory/control.xml");
    const size_t from = response.body.rfind('>', at) + 1;
    const std::string path = response.body.substr(from, at - from) + "/ContentDirectory/control.xml";
    const auto loadStart = Clock::now();
    for (int i = 0; i < kBrowseRequests; ++i) {
      // The comparison adds 1 for an answer of 200 and 0 for anything else.
      ok += Send(client, "POST", path, body, "\"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"") == 200;
      if (i + 1 == kWarmRequests)
        warm = RssKiB(pid);  // caches filled: from here on growth would be a leak
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - loadStart).count();
    std::printf("browse: %d of %d answered 200 in %.1f s (%.0f/s)\n", ok, kBrowseRequests, seconds,
                kBrowseRequests / seconds);
  }
  // Read before the signal, since the process has no resident memory to report afterwards.
  const long loaded = RssKiB(pid);
  kill(pid, SIGTERM);
  // Waits for the server to be gone before its data folder is removed below.
  waitpid(pid, nullptr, 0);
  std::printf("library: %d files (load average %s)\n", files, LoadAverage().c_str());
  std::printf("first description: %.1f ms (status %d, goal < 100 ms); CPU time of the start: %.0f ms\n", firstMs,
              status, startCpuMs);
  std::printf("idle RSS after start: %.1f MB (goal < 28 MB)\nRSS after %d Browse requests: %.1f MB (growth %.1f MB;"
              " %.1f MB after the first %d)\n",
              idle / 1024.0, kBrowseRequests, loaded / 1024.0, (loaded - idle) / 1024.0, (loaded - warm) / 1024.0,
              kWarmRequests);
  std::system(("rm -rf " + std::string(root)).c_str());
  return 0;
}
