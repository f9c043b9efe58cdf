// Our server beside its peers on one library: ours, minidlna, gerbera and
// rygel one after the other, each measured by the same client code (scan time,
// memory, threads and open files, idle wake-ups and CPU, start time, Browse of
// a big folder and of the listing of every song, Search, streaming and CPU),
// and nginx serving the same folder as the streaming baseline. Prints one
// table and writes it as CSV and SVG; for ours also what it holds when idle
// (memory by mapping, private memory by mapping, threads, files), after the
// scan and after a restart. Run by scripts/bench-server.sh, only inside the
// private network namespace.
// Usage: bench_PeersBench LIBRARY OUTPUT_PREFIX [SERVER...]
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchCds.h"
#include "bench/BenchHttp.h"
#include "bench/BenchBreakdown.h"
#include "bench/BenchProcess.h"
#include "bench/BenchServers.h"
#include "bench/BenchTable.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The big folder Browse pages through: a real folder of pictures.
constexpr const char* kBigFolder = "Set 01";
// The same folder as kBigFolder, seen from the disk: the files here are counted to know how many
// children to expect, while Walk finds the container by its title. Change both together.
constexpr const char* kBigFolderPath = "Bench Pictures/Set 01";
// Its size on disk decides which resource Walk picks and whether MeasureStream accepts what was
// sent. Walk recognises the item by the word "stream" in its title.
constexpr const char* kStreamFile = "Bench Videos/Stream/stream-test.mp4";
// Scan counts items below containers with these titles only, while CountMedia counts the whole
// library. Media outside these folders would keep the scan from ever reaching the expected number.
constexpr const char* kRoots[] = {"Bench Music", "Bench Pictures", "Bench Videos"};
// Each timed phase ends after this long (once it has a few requests), so that a slow server keeps the run short.
constexpr double kPhaseMs = 15000;
// Must match at least 50 songs in the library, as MeasureSearch takes any page that is not exactly
// 50 for a failure.
constexpr const char* kSearch = "upnp:class derivedfrom \"object.item.audioItem\" and upnp:artist = \"Artist 01\"";
// The same 50 songs by artist and title, as a remote's search box asks.
constexpr const char* kSearchTitle =
    "upnp:class derivedfrom \"object.item.audioItem\" and upnp:artist = \"Artist 01\" and dc:title contains "
    "\"Song 01-0\"";

// Pages of the listing of every song start here (a TV opens it at 0, a jump goes deep).
constexpr int kDeepStart = 950;

// Each value is both the index into the cells of a run and the row number in the table, so the
// order must be that of the rows in MakeTable. kCpu has to stay last, because Measure sizes its
// vector as kCpu + 1.
enum ERow {
  kScan, kQuiet, kScanCpu, kPeakRss, kIdleRss, kRestartRss, kIdleWakeups, kIdleTicks, kThreads, kOpenFiles, kStart,
  kBrowseMedian, kBrowseP99, kBrowseRate,
  kBrowseAll, kAllMedian, kAllP99, kAllCpu, kDeepMedian, kDeepP99, kDeepCpu, kAllNewConnection, kAllRate, kSearchRow,
  kSearchOneRate, kSearchRate, kStream, kRange, kCpu
};
// The rows MeasureAllMusic fills, listed so that one reason can be put into all of them when the
// listing cannot be used.
constexpr ERow kAllMusicRows[] = {kAllMedian, kAllP99, kAllCpu, kDeepMedian, kDeepP99, kDeepCpu, kAllNewConnection,
                                  kAllRate};

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Takes its own copy to sort. With the 300 timed requests of MeasureBrowse, 0.5 picks index 150;
// the cap keeps a fraction of 1 on the last element, and an empty list gives 0.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

SCell Value(double value) { return {true, value, ""}; }
// A failure carries the value 0, so the failure text has to be tested for being empty before the
// value is used in a calculation.
SCell Fails(const std::string& why) { return {true, 0, why}; }

struct SUrl {
  std::string address;
  uint16_t port = 0;
  std::string path;
};

// Splits a URL into what a connection needs. An authority of "host:8200" gives port 8200, one
// without a colon gives 80, and a URL without a path gets "/". Text without "://" returns an empty
// address and port 0.
SUrl ParseUrl(const std::string& url) {
  SUrl out;
  const size_t host = url.find("://");
  if (host == std::string::npos) return out;
  const size_t slash = url.find('/', host + 3);
  const std::string authority = url.substr(host + 3, slash - host - 3);
  const size_t colon = authority.rfind(':');
  out.address = authority.substr(0, colon);
  out.port = static_cast<uint16_t>(colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1));
  out.path = slash == std::string::npos ? "/" : url.substr(slash);
  return out;
}

// The path of the description of the media server on `port`, from an SSDP search
// sent on the namespace's second address; "" when none answered in time.
std::string DiscoverPath(uint16_t port, int seconds) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, "10.254.1.2", &local.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  // The bind sets the source address; this sets the interface the multicast search leaves by, so
  // both follow the second address.
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local.sin_addr, sizeof local.sin_addr);
  // Each recv gives up after 300 ms, so the five tries below wait at most about 1.5 s before the
  // search is sent again.
  timeval tv{0, 300000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(1900);
  inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
  const std::string search = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
                             "ST: urn:schemas-upnp-org:device:MediaServer:1\r\n\r\n";
  // Other media servers may answer the same search. The colon and the slash make the port match
  // whole, so 80 is not found inside 8080.
  const std::string wanted = ":" + std::to_string(port) + "/";
  std::string path;
  // UDP may lose a search or an answer, so the search is repeated. The time is checked between
  // rounds only: with 2 seconds, a round begun at 1.5 s can still run to about 3 s.
  for (const auto start = Clock::now(); path.empty() && Ms(start) < seconds * 1000.0;) {
    sendto(fd, search.data(), search.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
    for (int i = 0; i < 5 && path.empty(); ++i) {
      char buffer[2048];
      const ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
      if (n <= 0) continue;
      const std::string answer(buffer, static_cast<size_t>(n));
      SHttpAnswer parsed;
      // Drops the status line, leaving only header lines for the look-up of LOCATION.
      parsed.headers = answer.substr(answer.find("\r\n") + 2);
      const std::string location = parsed.Header("LOCATION");
      if (location.find(wanted) != std::string::npos) path = ParseUrl(location).path;
    }
  }
  close(fd);
  return path;
}

// GETs `path` until it answers 200 (or anything, with `anyStatus`) or `seconds`
// pass; the body, "" on a timeout.
std::string WaitForDescription(uint16_t port, const std::string& path, int seconds, CBenchProcess& process,
                               bool anyStatus = false) {
  const std::string host = std::string(kServerAddress) + ":" + std::to_string(port);
  // Also ends when the server process has exited, so a crash at start does not cost the whole
  // wait.
  for (const auto start = Clock::now(); Ms(start) < seconds * 1000.0 && process.Running();) {
    // A new connection for each try, as early ones can be refused while the server is not
    // listening yet.
    CHttpConnection connection(kServerAddress, port, 2000);
    SHttpAnswer answer;
    // An empty body is returned as one space, because callers read an empty string as a timeout.
    if (connection.Exchange(HttpGet(host, path), answer) && (answer.status == 200 || anyStatus))
      return answer.body.empty() ? " " : answer.body;
    // Kept short because Restart times the server's start with this loop, and the pause limits how
    // exact that figure is.
    Sleep(2);
  }
  return {};
}

// Containers with the wanted titles, searched from "0" with folder-like titles first.
void FindContainers(CCdsClient& cds, const std::set<std::string>& preferred, std::map<std::string, std::string>& found,
                    const std::vector<std::string>& wanted) {
  static const std::set<std::string> kFolderViews = {"Browse Folders", "Folders", "PC Directory", "Files & Folders",
                                                     "Music", "Audio", "Video", "Videos", "Pictures", "Photos",
                                                     "Directories", "Folder"};
  // The multimap serves as a queue: the lowest rank comes first, and equal ranks keep the order
  // they were added in.
  std::multimap<int, std::string> todo = {{0, "0"}};
  // No visited containers are remembered, so the bound of 150 is what ends the search in a tree
  // that leads back into itself or lacks a title.
  for (int visits = 0; !todo.empty() && visits < 150 && found.size() < wanted.size(); ++visits) {
    // A copy and not a reference, since the entry is erased on the next line.
    const auto [rank, id] = *todo.begin();
    todo.erase(todo.begin());
    const SCdsAnswer answer = cds.Browse(id, 0, 200);
    for (const SDidlObject& object : answer.Objects()) {
      if (!object.container) continue;
      // A server may name a library folder "<name> Folder".
      const size_t suffix = object.title.rfind(" Folder");
      // "Bench Music Folder" has the suffix at 11, and 11 + 7 is its length of 18, so it becomes
      // "Bench Music". A title with the word elsewhere is left as it is.
      const std::string title = suffix != std::string::npos && suffix + 7 == object.title.size()
                                    ? object.title.substr(0, suffix)
                                    : object.title;
      if (std::find(wanted.begin(), wanted.end(), title) != wanted.end()) {
        // Keeps the first id found for a title, as emplace does not replace. The container itself
        // is not searched further.
        found.emplace(title, object.id);
        continue;
      }
      const bool liked = preferred.count(object.title) || kFolderViews.count(object.title);
      // The hundreds are the depth, the rest the preference. Below the root a liked title gets 100
      // and another 150; children of either get 200 or 250. So a whole level is visited before the
      // next, liked titles first.
      todo.emplace((rank / 100 + 1) * 100 + (liked ? 0 : 50), object.id);
    }
  }
}

struct SWalk {
  int items = 0, withArt = 0, requests = 0;
  std::string bigFolderId, streamUrl;
  long long streamSize = -1;  // the file's size, to pick the resource that sends it as it is
};

// Counts the items below `id`, following containers, at most 600 requests.
void Walk(CCdsClient& cds, const std::string& id, SWalk& walk, int depth) {
  // The depth limit of 8 ends the recursion where containers contain one another.
  for (int start = 0; depth < 8 && walk.requests < 600; ++walk.requests) {
    const SCdsAnswer answer = cds.Browse(id, start, 200);
    if (!answer.ok) return;
    const auto objects = answer.Objects();
    for (const SDidlObject& object : objects) {
      if (object.container) {
        if (object.title == kBigFolder) walk.bigFolderId = object.id;
        Walk(cds, object.id, walk, depth + 1);
        continue;
      }
      ++walk.items;
      walk.withArt += object.albumArt;
      std::string lower = object.title;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      if (lower.find("stream") != std::string::npos && !object.resources.empty()) {
        // The first resource is only the fallback: one with exactly the file's size replaces it,
        // since a server may list converted versions beside the file itself.
        walk.streamUrl = object.resources[0].url;
        for (const SResource& res : object.resources)
          if (res.size == walk.streamSize) walk.streamUrl = res.url;
      }
    }
    // Moves on by what was received and not by the 200 asked for, as a server may send smaller
    // pages. An empty page ends the loop, because the start would no longer advance.
    start += static_cast<int>(objects.size());
    if (objects.empty() || start >= answer.totalMatches) return;
  }
}

// One server's whole run, made for a single call of Measure: the fields gather what later phases
// need, such as the control path and the first listing time, and are not reset for a second call.
// Scan and idle figures come before any load, and the restart comes last.
class CServerRun {
public:
  CServerRun(const SServerSetup& setup, std::string library, int expected, int withArt, int scanSeconds)
      : m_setup(setup), m_library(std::move(library)), m_expected(expected), m_withArt(withArt),
        m_scanSeconds(scanSeconds) {
    std::error_code error;
    // The number of pictures on disk is what every server has to list; the paging wraps at it and
    // BrowseAll is complete when it is reached.
    for (const auto& entry : fs::directory_iterator(m_library + "/" + kBigFolderPath, error))
      m_bigCount += entry.is_regular_file();
    m_streamSize = static_cast<long long>(fs::file_size(m_library + "/" + kStreamFile, error));
  }

  // Runs the phases in a fixed order and returns one cell for each ERow value. The idle figures
  // need a server that has not yet been loaded by the browse, search and stream phases, and the
  // restart needs the library the first start has scanned.
  std::vector<SCell> Measure() {
    std::vector<SCell> cells(kCpu + 1);
    // The clock starts before Prepare, so work a server does in a separate preparing command
    // counts towards its scan time.
    m_lap = Clock::now();
    const Clock::time_point start = m_lap;
    if (!m_setup.mediaServer) return MeasureBaseline(cells);
    if (!Prepare()) return Failed(cells, "could not prepare");
    if (!m_process.Start(m_setup.firstArgs, m_setup.env, m_setup.log)) return Failed(cells, "did not start");
    // A server without a fixed description path is found by SSDP. The path is kept, because
    // Restart polls the same one.
    std::string path = m_setup.descriptionPath.empty() ? Discover() : m_setup.descriptionPath;
    const std::string description = path.empty() ? "" : WaitForDescription(m_setup.port, path, 60, m_process);
    m_controlPath = ControlPath(description);
    if (m_controlPath.empty()) return Failed(cells, "no description");
    CCdsClient cds(kServerAddress, m_setup.port, m_controlPath, kClientAddress);
    SWalk walk;
    // m_lap still holds the start of the run, as no Lap has been called so far. A Lap added above
    // this line would shorten the reported scan time.
    cells[kScan] = Scan(cds, m_lap, walk, cells[kPeakRss]);
    char listed[64];
    std::snprintf(listed, sizeof listed, " items, all listed at %.1f s", m_listedSeconds);
    Lap("scan (" + std::to_string(walk.items) + listed + ")");
    // What a server does after its files are listed (thumbnails, metadata)
    // ends before the idle figures and the per-request CPU are taken.
    cells[kQuiet] = WaitQuiet(start);
    // Read after the wait, so it also holds the background work a server does once its files are
    // listed.
    cells[kScanCpu] = Value(m_process.Usage(m_setup.helpers).cpuSeconds);
    Lap("until quiet");
    MeasureIdle(cells);
    Lap("idle");
    ShowIdle("after the scan");
    if (!walk.bigFolderId.empty()) {
      MeasureBrowse(cds, walk.bigFolderId, cells);
    } else {
      for (ERow row : {kBrowseMedian, kBrowseP99, kBrowseRate, kBrowseAll}) cells[row] = Fails("big folder not found");
    }
    Lap("idle and browse");
    MeasureAllMusic(cds, cells);
    Lap("all music");
    cells[kSearchRow] = MeasureSearch(cds);
    cells[kSearchOneRate] = SearchRate(1);
    cells[kSearchRate] = SearchRate(8);
    // The ratio needs two real rates, and the first must not be 0 as it is the divisor. 500 and
    // 2,000 requests a second print as 4.0x.
    if (cells[kSearchOneRate].failure.empty() && cells[kSearchRate].failure.empty() && cells[kSearchOneRate].value > 0)
      std::printf("  %s: search by artist and title, 8 clients give %.1fx one client's requests a second\n",
                  m_setup.name.c_str(), cells[kSearchRate].value / cells[kSearchOneRate].value);
    Lap("search");
    if (walk.streamUrl.empty()) {
      cells[kStream] = cells[kRange] = Fails("stream file not listed");
    } else {
      MeasureStream(walk.streamUrl, cells);
    }
    Lap("stream (" + walk.streamUrl + ")");
    // Read before Stop, while the first process can still be asked. Restart adds the second
    // process's CPU to the same variable, which is why the kCpu cell is filled only after it.
    double cpu = m_process.Usage(m_setup.helpers).cpuSeconds;
    m_process.Stop();
    Lap("stop");
    cells[kStart] = Restart(path, cpu, cells[kRestartRss]);
    cells[kCpu] = Value(cpu);
    Lap("restart");
    std::printf("  %s:%s\n", m_setup.name.c_str(), m_laps.c_str());
    return cells;
  }

private:
  // The baseline is no media server, so only the stream and range cells are filled. Any status on
  // "/" shows that it is up.
  std::vector<SCell> MeasureBaseline(std::vector<SCell>& cells) {
    if (!m_process.Start(m_setup.firstArgs, m_setup.env, m_setup.log) ||
        WaitForDescription(m_setup.port, "/", 10, m_process, true).empty())
      return Failed(cells, "did not start");
    // For the baseline, descriptionPath holds the path of the file to stream.
    MeasureStream("http://" + std::string(kServerAddress) + ":" + std::to_string(m_setup.port) +
                      m_setup.descriptionPath, cells);
    m_process.Stop();
    return cells;
  }
  // Notes how long the phase that just ended took.
  void Lap(const std::string& phase) {
    char text[128];
    // A long phase text, such as one with the stream URL, is cut to fit the buffer.
    std::snprintf(text, sizeof text, "%s %s %.1f s", m_laps.empty() ? "" : ",", phase.c_str(), Ms(m_lap) / 1000);
    m_laps += text;
    m_lap = Clock::now();
  }
  // Overwrites every cell with the reason, so a server that did not come up shows it in each row.
  static std::vector<SCell> Failed(std::vector<SCell>& cells, const std::string& why) {
    for (SCell& c : cells) c = Fails(why);
    return cells;
  }
  bool Prepare() {
    if (m_setup.prepare.empty()) return true;
    CBenchProcess prepare;
    if (!prepare.Start(m_setup.prepare, m_setup.env, m_setup.log)) return false;
    // Waits up to 3,000 times 10 ms, 30 s in all, for the command to finish before the server
    // starts.
    for (int i = 0; i < 3000 && prepare.Running(); ++i) Sleep(10);
    return true;
  }
  std::string Discover() {
    std::string path;
    for (const auto start = Clock::now(); path.empty() && Ms(start) < 60000 && m_process.Running();)
      path = DiscoverPath(m_setup.port, 2);
    return path;
  }

  // Polls the server as a client until all expected files are listed. Each round looks for the
  // roots still missing, counts everything below the known ones and samples the memory. On a
  // timeout the failure says how far it came.
  SCell Scan(CCdsClient& cds, Clock::time_point start, SWalk& walk, SCell& peakCell) {
    const std::set<std::string> preferred = PathParts();
    const std::vector<std::string> roots(std::begin(kRoots), std::end(kRoots));
    std::map<std::string, std::string> found;
    double peak = 0;
    const bool ours = m_setup.name == "ours";
    while (Ms(start) < m_scanSeconds * 1000.0) {
      const SUsage usage = m_process.Usage(m_setup.helpers);
      // Takes the larger of the sampled and the reported peak, and keeps it across rounds, so
      // memory that is given back later still counts.
      peak = std::max({peak, usage.rssMb, usage.peakMb});
      if (!m_process.Running()) {
        peakCell = Fails("exited");
        return Fails("exited during the scan");
      }
      // Roots already found keep their ids; the search runs again only while one is missing.
      if (found.size() < roots.size()) FindContainers(cds, preferred, found, roots);
      // Each round counts from zero, or the items of earlier rounds would be added again.
      walk = SWalk{};
      walk.streamSize = m_streamSize;
      for (const auto& [title, id] : found) Walk(cds, id, walk, 0);
      if (walk.items >= m_expected && m_listedSeconds == 0) m_listedSeconds = Ms(start) / 1000;
      // Our server must also show the expected number of pictures, so its scan time includes
      // making them. A peer is done once its files are listed, which m_listedSeconds records for
      // ours as well.
      if (walk.items >= m_expected && (!ours || walk.withArt >= m_withArt)) {
        const double seconds = Ms(start) / 1000;
        // Asked once more, as the peak may have risen while this round's walk was running.
        peakCell = Value(std::max(peak, m_process.Usage(m_setup.helpers).peakMb));
        return Value(seconds);
      }
      Sleep(500);
    }
    peakCell = Value(peak);
    return Fails(std::to_string(walk.items) + " of " + std::to_string(m_expected) + " items" +
                 (ours ? " (" + std::to_string(walk.withArt) + " of " + std::to_string(m_withArt) + " with art)" : "") +
                 " after " +
                 std::to_string(m_scanSeconds) + " s");
  }
  // Seconds from `start` until the server has used under 2% of a core for
  // 3 s running, waiting at most twice the scan's bound from `start`.
  SCell WaitQuiet(Clock::time_point start) {
    constexpr int kQuietSeconds = 3;
    double last = m_process.Usage(m_setup.helpers).cpuSeconds;
    // The bound is twice the scan's limit in milliseconds: 300 s of scan allow 600 s from the
    // start.
    for (int quiet = 0; Ms(start) < m_scanSeconds * 2000.0 && m_process.Running();) {
      Sleep(1000);
      const double now = m_process.Usage(m_setup.helpers).cpuSeconds;
      // The samples are a second apart, so 0.02 CPU seconds are 2% of a core. One busy second sets
      // the count back to 0.
      quiet = now - last < 0.02 ? quiet + 1 : 0;
      last = now;
      // The quiet seconds are taken off again, so the result is when quiet began: three quiet
      // seconds ending at 45 s give 42 s.
      if (quiet == kQuietSeconds) return Value(Ms(start) / 1000 - kQuietSeconds);
    }
    return Fails("busy after " + std::to_string(m_scanSeconds * 2) + " s");
  }
  // The parts of the library's path, for FindContainers to prefer: a server that shows the disk's
  // folders has containers with these names on the way to the roots.
  std::set<std::string> PathParts() const {
    std::set<std::string> parts;
    for (const auto& part : fs::path(m_library)) parts.insert(part.string());
    return parts;
  }

  void MeasureBrowse(CCdsClient& cds, const std::string& id, std::vector<SCell>& cells) {
    std::vector<double> latencies;
    std::string failure;
    const auto phase = Clock::now();
    // The first 20 of at most 320 requests are warm-up. At least 40 are made, however slow the
    // server; after that the phase's time limit applies.
    for (int i = 0; i < 320 && failure.empty() && (i < 40 || Ms(phase) < kPhaseMs); ++i) {
      const auto t0 = Clock::now();
      // With 300 pictures the start goes 0, 50, up to 250 and back to 0. The count has to be a
      // multiple of 50, or the last page would be short and taken for a failure.
      const SCdsAnswer answer = cds.Browse(id, (i * 50) % m_bigCount, 50);
      if (i >= 20) latencies.push_back(Ms(t0));  // the first are warm-up
      if (!answer.ok || answer.numberReturned != 50)
        failure = answer.ok ? "returned " + std::to_string(answer.numberReturned) + " of 50" : answer.error;
    }
    if (!failure.empty()) {
      for (ERow row : {kBrowseMedian, kBrowseP99, kBrowseRate}) cells[row] = Fails(failure);
    } else {
      cells[kBrowseMedian] = Value(Percentile(latencies, 0.5));
      cells[kBrowseP99] = Value(Percentile(latencies, 0.99));
      cells[kBrowseRate] = BrowseRate(id, m_bigCount);
    }
    cells[kBrowseAll] = BrowseAll(cds, id);
  }
  // Requests per second of 8 clients, each on its own kept-alive connection,
  // paging through the `children` of `id`.
  SCell BrowseRate(const std::string& id, int children) {
    constexpr int kClients = 8, kEach = 100;
    // One counter for each client, sized before the threads start, so no thread writes to
    // another's and no lock is needed.
    std::vector<int> good(kClients, 0), sent(kClients, 0);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < kClients; ++c)
      threads.emplace_back([&, c] {
        CCdsClient client(kServerAddress, m_setup.port, m_controlPath, kClientAddress);
        // Client c begins 3 pages after the one before it. The remainder by children - 49 keeps a
        // full page behind every start: 300 children allow 0 to 250, and a start of 300 becomes
        // 49. This needs at least 50 children.
        for (int i = 0; i < kEach && (i < 5 || Ms(start) < kPhaseMs); ++i, ++sent[c])
          good[c] += client.Browse(id, ((i + c * 3) * 50) % (children - 49), 50).numberReturned == 50;
      });
    for (auto& t : threads) t.join();
    const double seconds = Ms(start) / 1000;
    int total = 0, all = 0;
    for (int c = 0; c < kClients; ++c) {
      total += good[c];
      all += sent[c];
    }
    // One bad answer fails the whole figure, since quick errors would otherwise pass for a high
    // rate.
    if (total < all) return Fails(std::to_string(all - total) + " of " + std::to_string(all) + " requests failed");
    return Value(total / seconds);
  }
  // The listing of every song: pages from 0 and from kDeepStart with their
  // latency and the server's CPU a request, a page on a new connection a
  // request (as TVs ask), and 8 clients.
  void MeasureAllMusic(CCdsClient& cds, std::vector<SCell>& cells) {
    auto fail = [&](const std::string& why) {
      for (ERow row : kAllMusicRows) cells[row] = Fails(why);
    };
    if (m_setup.allMusic.empty()) return fail("no listing of every song");
    std::map<std::string, std::string> found;
    // Only this one title is wanted, so the map ends with one entry or none.
    FindContainers(cds, PathParts(), found, {m_setup.allMusic});
    if (found.empty()) return fail("\"" + m_setup.allMusic + "\" not found");
    const std::string id = found.begin()->second;
    const SCdsAnswer first = cds.Browse(id, 0, 50);
    if (!first.ok) return fail(first.error);
    // The deep page needs 950 + 50 = 1,000 songs to be full.
    if (first.totalMatches < kDeepStart + 50) return fail(std::to_string(first.totalMatches) + " songs listed");
    std::printf("  all music: \"%s\" (%s), %d songs\n", m_setup.allMusic.c_str(), id.c_str(), first.totalMatches);
    constexpr std::array<std::array<ERow, 3>, 2> kRows = {
        {{kAllMedian, kAllP99, kAllCpu}, {kDeepMedian, kDeepP99, kDeepCpu}}};
    for (size_t i = 0; i < kRows.size(); ++i) {
      const auto [median, p99, cpu] = kRows[i];
      TimedPages(i == 0 ? 0 : kDeepStart, id, cells[median], cells[p99], cells[cpu], &cds);
    }
    // The table has only a median row for new connections, so the other two results are dropped.
    SCell unused, unusedCpu;
    TimedPages(0, id, cells[kAllNewConnection], unused, unusedCpu, nullptr);
    cells[kAllRate] = BrowseRate(id, first.totalMatches);
  }
  // 50 children of `id` from `start`, over and over: median and p99 latency
  // and the server's CPU milliseconds a request. On `cds`, or without it on a
  // new connection a request.
  void TimedPages(int start, const std::string& id, SCell& median, SCell& p99, SCell& cpu, CCdsClient* cds) {
    constexpr int kWarmUp = 20;
    std::vector<double> latencies;
    std::string failure;
    double cpuStart = 0;
    const auto phase = Clock::now();
    for (int i = 0; i < kWarmUp + 400 && failure.empty() && (i < kWarmUp + 40 || Ms(phase) < kPhaseMs); ++i) {
      // The CPU count begins where the latencies do, after the warm-up, so that both cover the
      // same requests.
      if (i == kWarmUp) cpuStart = m_process.Usage(m_setup.helpers).cpuSeconds;
      const auto t0 = Clock::now();
      SCdsAnswer answer;
      if (cds) {
        answer = cds->Browse(id, start, 50);
      } else {
        // Made inside the timed part on purpose: setting up the connection belongs to what this
        // figure measures.
        CCdsClient fresh(kServerAddress, m_setup.port, m_controlPath, kClientAddress);
        answer = fresh.Browse(id, start, 50);
      }
      if (i >= kWarmUp) latencies.push_back(Ms(t0));
      if (!answer.ok || answer.numberReturned != 50)
        failure = answer.ok ? "returned " + std::to_string(answer.numberReturned) + " of 50" : answer.error;
    }
    if (!failure.empty()) {
      median = p99 = cpu = Fails(failure);
      return;
    }
    const double cpuMs = (m_process.Usage(m_setup.helpers).cpuSeconds - cpuStart) * 1000;
    median = Value(Percentile(latencies, 0.5));
    p99 = Value(Percentile(latencies, 0.99));
    // The CPU is read once before and once after, then shared out: 0.2 s over 400 requests are 0.5
    // ms each. A single request would be too short for the process's CPU clock.
    cpu = Value(cpuMs / static_cast<double>(latencies.size()));
  }
  // Every child of `id` asked for at once (count 0, else the number of
  // children); a server that cuts the answer at its size limit is asked for
  // the rest, as a client does. The median time of a whole listing.
  SCell BrowseAll(CCdsClient& cds, const std::string& id) {
    std::string failure = "no answer";
    // Some servers may not take 0 as "all", so a count that does not give complete listings is
    // followed by a try with the exact number.
    for (int count : {0, m_bigCount}) {
      std::vector<double> times;
      int requests = 0;
      const auto phase = Clock::now();
      for (int i = 0; i < 10 && (i < 3 || Ms(phase) < kPhaseMs); ++i) {
        const auto t0 = Clock::now();
        int got = 0;
        for (requests = 1; requests <= 20; ++requests) {
          // Goes on where the last answer ended. If 120 of 300 came, the next request starts at
          // 120 and asks for 0 again or for the remaining 180. At most 20 requests make up one
          // listing.
          const SCdsAnswer answer = cds.Browse(id, got, count == 0 ? 0 : count - got);
          if (!answer.ok || answer.numberReturned <= 0) {
            failure = answer.ok ? "returned " + std::to_string(got) + " of " + std::to_string(m_bigCount) : answer.error;
            break;
          }
          got += answer.numberReturned;
          if (got >= m_bigCount) break;
        }
        // A listing that stayed incomplete gives no time and ends the tries with this count.
        if (got < m_bigCount) break;
        times.push_back(Ms(t0));
      }
      // At least three complete listings are needed for a median; with fewer, the next count is
      // tried or the last failure is returned.
      if (times.size() >= 3) {
        if (requests > 1) std::printf("  %s: all %d in %d requests\n", m_setup.name.c_str(), m_bigCount, requests);
        return Value(Percentile(times, 0.5));
      }
    }
    return Fails(failure);
  }
  // Requests per second of `clients` clients, each on its own kept-alive
  // connection, searching by artist and title.
  SCell SearchRate(int clients) {
    constexpr int kEach = 300;
    std::vector<int> good(clients, 0), sent(clients, 0);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&, c] {
        CCdsClient client(kServerAddress, m_setup.port, m_controlPath, kClientAddress);
        // The count of requests sent goes up after each answer, so it can be compared with the
        // good ones. Each client makes at least 5 requests, then stops at 300 or at the time
        // limit. The search must have 50 or more hits.
        for (int i = 0; i < kEach && (i < 5 || Ms(start) < kPhaseMs); ++i, ++sent[c])
          good[c] += client.Search("0", kSearchTitle, 0, 50).numberReturned == 50;
      });
    for (auto& t : threads) t.join();
    const double seconds = Ms(start) / 1000;
    int total = 0, all = 0;
    for (int c = 0; c < clients; ++c) {
      total += good[c];
      all += sent[c];
    }
    if (total < all) return Fails(std::to_string(all - total) + " of " + std::to_string(all) + " requests failed");
    return Value(total / seconds);
  }
  SCell MeasureSearch(CCdsClient& cds) {
    std::vector<double> times;
    const auto phase = Clock::now();
    // The first 10 are warm-up and at least 15 are made, so there are never fewer than 5 times.
    for (int i = 0; i < 60 && (i < 15 || Ms(phase) < kPhaseMs); ++i) {
      const auto t0 = Clock::now();
      const SCdsAnswer answer = cds.Search("0", kSearch, 0, 50);
      if (i >= 10) times.push_back(Ms(t0));
      // The server's own error text is cut to 40 characters so that it fits a table cell.
      if (!answer.ok) return Fails(answer.error.substr(0, 40));
      if (answer.numberReturned != 50) return Fails("returned " + std::to_string(answer.numberReturned) + " of 50");
    }
    return Value(Percentile(times, 0.5));
  }
  void MeasureStream(const std::string& url, std::vector<SCell>& cells) {
    const SUrl where = ParseUrl(url);
    const std::string host = where.address + ":" + std::to_string(where.port);
    double best = 0;
    size_t size = 0;
    // The faster of two runs counts, so a first read that has to come from the disk does not
    // decide the figure.
    for (int run = 0; run < 2; ++run) {
      CHttpConnection connection(where.address, where.port, 20000);
      SHttpAnswer answer;
      const auto t0 = Clock::now();
      if (!connection.Exchange(HttpGet(host, where.path), answer, false) || answer.status != 200) {
        cells[kStream] = cells[kRange] = Fails("GET answered " + std::to_string(answer.status));
        return;
      }
      // 500,000,000 bytes in 250 ms are 500 MB in 0.25 s, so 2,000 MB/s.
      best = std::max(best, answer.bodyBytes / 1e6 / (Ms(t0) / 1000));
      size = answer.bodyBytes;
      // A body of another length is a converted version, whose rate says nothing about sending the
      // file.
      if (static_cast<long long>(size) != m_streamSize) {
        cells[kStream] = cells[kRange] = Fails("sent " + std::to_string(size / 1000000) + " MB of another format");
        return;
      }
    }
    cells[kStream] = Value(best);
    const size_t middle = size / 2;
    // Both ends of an HTTP range are included, so adding 1048575 asks for exactly 1048576 bytes.
    const std::string range = "Range: bytes=" + std::to_string(middle) + "-" + std::to_string(middle + 1048575) + "\r\n";
    CHttpConnection connection(where.address, where.port, 20000);
    std::vector<double> firstBytes;
    for (int i = 0; i < 20; ++i) {
      SHttpAnswer answer;
      // A server that ignores the range answers 200 with the whole file; it must be 206 and the
      // exact length to count.
      if (!connection.Exchange(HttpGet(host, where.path, range), answer, false) || answer.status != 206 ||
          answer.bodyBytes != 1048576) {
        cells[kRange] = Fails("range answered " + std::to_string(answer.status));
        return;
      }
      firstBytes.push_back(answer.firstByteMs);
    }
    cells[kRange] = Value(Percentile(firstBytes, 0.5));
  }
  // Start to the first description on the scanned library; `idleRss` gets
  // what the restarted server holds as long after quiet as after the scan.
  SCell Restart(const std::string& path, double& cpu, SCell& idleRss) {
    const auto start = Clock::now();
    // Starts with args and not with firstArgs, so the server comes up on the library it has
    // already scanned.
    if (path.empty() || !m_process.Start(m_setup.args, m_setup.env, m_setup.log)) return Fails("did not start");
    const bool answered = !WaitForDescription(m_setup.port, path, 30, m_process).empty();
    // Taken before the wait for quiet, which would otherwise count as start time.
    const double ms = Ms(start);
    // The cell first holds the result of the wait. Only a success is replaced by the memory
    // figure, so a failure keeps its reason.
    idleRss = answered ? WaitQuiet(start) : Fails("no description");
    if (answered && idleRss.failure.empty()) {
      Sleep(IdleSeconds() * 1000);
      idleRss = Value(m_process.Usage(m_setup.helpers).rssMb);
      ShowIdle("restarted on its library");
    }
    cpu += m_process.Usage(m_setup.helpers).cpuSeconds;
    m_process.Stop();
    return answered ? Value(ms) : Fails("no description in 30 s");
  }

  // The idle minute: it begins IdleSeconds() after quiet (what the server
  // holds then) and lasts as long (its threads' context switches, summed over
  // those alive at both ends, and its CPU in clock ticks).
  static int IdleSeconds() {
    const char* text = std::getenv("VXM_BENCH_IDLE_SECONDS");
    // An unset, unreadable or non-positive value falls back to 60 seconds.
    return text && std::atoi(text) > 0 ? std::atoi(text) : 60;
  }
  void MeasureIdle(std::vector<SCell>& cells) {
    // The first wait lets the server settle, the second is the window that is measured, so this
    // takes two minutes by default.
    Sleep(IdleSeconds() * 1000);
    const SUsage idle = m_process.Usage(m_setup.helpers);
    cells[kIdleRss] = Value(idle.rssMb);
    cells[kThreads] = Value(idle.threads);
    cells[kOpenFiles] = Value(idle.openFiles);
    Sleep(IdleSeconds() * 1000);
    const SUsage after = m_process.Usage(m_setup.helpers);
    // Scaled to a minute whatever the window: 8 switches in 30 s are reported as 16. The ticks
    // below stay a plain difference over the window.
    cells[kIdleWakeups] = Value(static_cast<double>(after.switches - idle.switches) * 60 / IdleSeconds());
    cells[kIdleTicks] = Value(static_cast<double>(after.cpuTicks - idle.cpuTicks));
  }

  // What the idle server holds, printed; for ours a pause to look at it from
  // outside (gdb, /proc) when VXM_BENCH_IDLE_PAUSE asks, bounded to 10 minutes.
  void ShowIdle(const char* when) {
    const SUsage idle = m_process.Usage(m_setup.helpers);
    std::printf("  %s %s: %.1f MB resident\n", m_setup.name.c_str(), when, idle.rssMb);
    PrintRssByMapping(m_process.Pid(), 14);
    if (m_setup.name == "ours") PrintPrivateByMapping(m_process.Pid());
    PrintThreadsAndFiles(m_process.Pid());
    const char* pause = std::getenv("VXM_BENCH_IDLE_PAUSE");
    if (m_setup.name != "ours" || !pause) return;
    std::printf("  idle server %d, pausing %d s\n", m_process.Pid(), std::min(600, std::atoi(pause)));
    // The pid has to be visible before the pause, and output into a pipe or file would stay in the
    // buffer.
    std::fflush(stdout);
    Sleep(1000 * std::min(600, std::atoi(pause)));
  }

  SServerSetup m_setup;
  std::string m_library, m_controlPath;
  int m_expected;
  int m_withArt;  // files whose item carries a picture once processed
  int m_scanSeconds;
  int m_bigCount = 0;
  long long m_streamSize = -1;
  // Stays 0 until the first complete listing, which Scan uses to record it only once.
  double m_listedSeconds = 0;  // when every file was first listed, thumbnails or not
  Clock::time_point m_lap;
  std::string m_laps;
  CBenchProcess m_process;
};

// True when the MP3 at `path` starts with an ID3v2 tag that holds a picture frame.
bool HasEmbeddedPicture(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char header[10] = {};
  if (!in.read(header, sizeof header) || std::string(header, 3) != "ID3") return false;
  size_t size = 0;
  // An ID3v2 size has 7 bits in each of its 4 bytes, the first being the highest. The bytes 0, 0,
  // 2, 1 give 2 * 128 + 1 = 257. The 10 header bytes are not part of it.
  for (int i = 6; i < 10; ++i) size = size << 7 | (static_cast<unsigned char>(header[i]) & 0x7f);
  std::string tag(size, '\0');
  in.read(tag.data(), static_cast<std::streamsize>(size));
  // Looks for the frame's name as plain bytes anywhere in the tag, without stepping through the
  // frames.
  return tag.find("APIC") != std::string::npos;
}

// The media files of the library (an album's cover.jpg is none) and how many
// of them our items show a picture for: pictures, videos and songs with an
// embedded picture (a song whose picture is a cover.jpg beside it has none).
void CountMedia(const std::string& library, int& media, int& withArt) {
  // Both results are the marks Scan waits for. A cover.jpg is left out because it is not expected
  // as an item. Extensions are compared as they stand, so one in capitals is not counted.
  media = withArt = 0;
  for (const auto& entry : fs::recursive_directory_iterator(library)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || entry.path().filename() == "cover.jpg") continue;
    if (ext == ".jpg" || ext == ".mp4" || ext == ".mkv") {
      ++media;
      ++withArt;
    } else if (ext == ".mp3") {
      ++media;
      withArt += HasEmbeddedPicture(entry.path());
    }
  }
}

// The rows stand in the order of ERow, which is how main places the cells; a row added here needs
// its enum value at the same position.
CBenchTable MakeTable(const std::vector<std::string>& names) {
  CBenchTable table(names);
  const SRow rows[] = {
      {"scan to fully browsable", "s", false, 1, 0, "not behind", 1, {}},
      {"scan until the server is quiet", "s", false, 1, 0, "not behind", 1, {}},
      {"CPU from start until quiet", "s", false, 1, 0, "not behind", 1, {}},
      {"peak RSS during scan", "MB", false, 1, 0, "not behind", 1, {}},
      {"idle RSS after scan", "MB", false, 0.8, 0, "at most minidlna's + 25%, within 2 MB of after a restart", 1, {}},
      {"idle RSS after a restart on the same library", "MB", false, 0.8, 0, "at most minidlna's + 25%", 1, {}},
      {"idle wake-ups a minute, a minute after quiet", "", false, 1, 10.5, "at most 10", 0, {}},
      {"idle CPU over that minute", "ticks", false, 1, 0.5, "0", 0, {}},
      {"threads after scan", "", false, 1, 0, "not behind", 0, {}},
      {"open files after scan", "", false, 1, 0, "not behind", 0, {}},
      {"start to first description", "ms", false, 1, 40, "under 40 ms, not behind", 1, {}},
      {"Browse 50 of 300 pictures, 1 client, median", "ms", false, 2, 0, "2x the best peer", 2, {}},
      {"Browse 50 of 300 pictures, 1 client, p99", "ms", false, 2, 0, "2x the best peer", 2, {}},
      {"Browse 50 of 300 pictures, 8 clients", "requests/s", true, 2, 0, "2x the best peer", 0, {}},
      {"Browse all 300 pictures (one request, or as the server pages)", "ms", false, 2, 0, "2x the best peer", 1, {}},
      {"All Music, 50 from 0, median", "ms", false, 2, 0, "2x the best peer", 2, {}},
      {"All Music, 50 from 0, p99", "ms", false, 2, 0, "2x the best peer", 2, {}},
      {"All Music, 50 from 0, server CPU a request", "ms", false, 2, 0, "2x the best peer", 3, {}},
      {"All Music, 50 from 950, median", "ms", false, 2, 0, "2x the best peer", 2, {}},
      {"All Music, 50 from 950, p99", "ms", false, 2, 0, "2x the best peer", 2, {}},
      {"All Music, 50 from 950, server CPU a request", "ms", false, 2, 0, "2x the best peer", 3, {}},
      {"All Music, 50 from 0, new connection each", "ms", false, 2, 0, "2x the best peer", 2, {}},
      {"All Music, 50 a request, 8 clients", "requests/s", true, 2, 0, "2x the best peer", 0, {}},
      {"Search by artist, 50 hits", "ms", false, 2, 0, "2x the best peer", 2, {}},
      {"Search by artist and title, 1 client", "requests/s", true, 2, 0, "2x the best peer", 0, {}},
      {"Search by artist and title, 8 clients", "requests/s", true, 4, 0, "4x the best peer", 0, {}},
      {"stream the large file (x nginx)", "MB/s", true, 1, 0, "at least nginx", 0, {}},
      {"1 MB range from the middle, first byte", "ms", false, 1, 0, "not behind", 2, {}},
      {"CPU over the whole run", "s", false, 1, 0, "not behind", 1, {}},
  };
  for (const SRow& row : rows) table.Add(row);
  // Ties the idle figure to the one after a restart, with the 2 MB that the row's target text
  // names.
  table.Row(kIdleRss).nearRow = kRestartRss;
  table.Row(kIdleRss).nearAbove = 2;
  const auto nginx = std::find(names.begin(), names.end(), "nginx");
  // The column number of nginx, which the stream row is compared with; without nginx among the
  // names the row keeps its default.
  if (nginx != names.end()) table.Row(kStream).baseline = static_cast<int>(nginx - names.begin());
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("VXM_TEST_NETNS") || argc < 3) {
    std::fprintf(stderr, "usage: %s LIBRARY OUTPUT_PREFIX [SERVER...]; run by scripts/bench-server.sh\n", argv[0]);
    return 2;
  }
  const std::string library = fs::absolute(argv[1]).string(), prefix = argv[2];
  // The columns of the table. main fills them by the index into setups, so both lists must keep
  // the same order.
  std::vector<std::string> names = {"ours", "minidlna", "gerbera", "rygel", "nginx"};
  // Left empty when no server is named, which selects all of them.
  std::set<std::string> chosen(argv + 3, argv + argc);
  int expected = 0, withArt = 0;
  CountMedia(library, expected, withArt);
  const int scanSeconds = std::getenv("VXM_BENCH_SCAN_SECONDS") ? std::atoi(std::getenv("VXM_BENCH_SCAN_SECONDS")) : 300;
  char pattern[] = "/tmp/vxm-peers-XXXXXX";
  // mkdtemp writes the real name over the six X characters, so the pattern has to be an array that
  // can be changed.
  if (!mkdtemp(pattern)) return 1;
  const std::string work = pattern;
  std::vector<SServerSetup> setups = {Ours(work, library, VXM_SERVER_EXE, VXM_FIRST_RUN_EXE),
                                      Minidlna(work, library), Gerbera(work, library), Rygel(work, library),
                                      Nginx(work, library)};
  CBenchTable table = MakeTable(names);
  std::printf("library %s: %d media files, %d with a picture ours shows\n", library.c_str(), expected, withArt);
  for (size_t s = 0; s < setups.size(); ++s) {
    // The column of a server left out stays in the table with its cells unset.
    if (!chosen.empty() && !chosen.count(setups[s].name)) continue;
    setups[s].log = work + "/" + setups[s].name + ".log";
    const auto start = Clock::now();
    std::printf("%s...\n", setups[s].name.c_str());
    std::fflush(stdout);
    // Lives for one turn of the loop, so each run is destroyed before the next server starts and
    // no two are measured together.
    CServerRun run(setups[s], library, expected, withArt, scanSeconds);
    const std::vector<SCell> cells = run.Measure();
    for (size_t r = 0; r < cells.size(); ++r) table.Row(r).cells[s] = cells[r];
    std::printf("  %s done in %.0f s (log %s)\n", setups[s].name.c_str(), Ms(start) / 1000, setups[s].log.c_str());
  }
  std::printf("\n");
  table.Print();
  // The SVG is written only if the CSV succeeded, and the message below speaks for both.
  const bool written = table.WriteCsv(prefix + ".csv") && table.WriteSvg(prefix + ".svg");
  std::printf("\n%s %s.csv and %s.svg\n", written ? "written:" : "could not write", prefix.c_str(), prefix.c_str());
  // The logs named in the output lie in this folder and go with it, unless the variable is set.
  if (!std::getenv("VXM_BENCH_KEEP")) fs::remove_all(work);
  return 0;
}
