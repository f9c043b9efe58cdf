// The server program against hostile clients from twenty (or twenty-four)
// addresses of the subnet, in the test namespace: readers that stop reading
// after 64 KB, readers that trickle and request heads trickled a byte a second
// hold every slot they can get, while an ordinary client browses and streams
// once a second; an address holding its share of stalled readers; a paused
// player keeps its stream, an abandoned one is released; one client asks for
// every conversion beside another. The clients are
// tests/server/HostileClients.py. Lengths: VXM_HOSTILE_SECONDS (attack,
// default 12) and VXM_PAUSE_SECONDS (default 70);
// scripts/bench-hostile-clients.sh runs the full minute and ten minutes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/StringUtils.h"
#include "core/db/DBConfig.h"
#include "server/ServerProcess.h"
#include "server/SoapClient.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/TestEnv.h"

namespace {

using Clock = std::chrono::steady_clock;
// A console that plays no FLAC: it is offered MP3 conversions.
constexpr const char* kNoFlacAgent = "Xbox/2.0.17559.0 UPnP/1.0 Xbox/2.0.17559.0";

int Knob(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// The number after "name": in the clients' JSON line; -1 when absent.
long long Figure(const std::string& json, const std::string& name) {
  const size_t at = json.find("\"" + name + "\": ");
  return at == std::string::npos ? -1 : std::atoll(json.c_str() + at + name.size() + 4);
}

// What the process holds: threads, and its open files that are no database
// (kept database connections are the database layer's own business).
struct SHeld {
  int threads = 0;
  int files = 0;
};

SHeld HeldBy(pid_t pid) {
  SHeld held;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0)
      held.threads = std::atoi(line.c_str() + 8);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    held.files += target.find(".vxm") == std::string::npos;
  }
  return held;
}

// The threads of the process by name, a line each (for failure messages).
std::string ThreadsByName(pid_t pid) {
  std::map<std::string, int> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    ++names[name];
  }
  std::string text;
  for (const auto& [name, count] : names) text += std::to_string(count) + " " + name + "\n";
  return text;
}

// Every open file of the process, database files included.
int OpenFiles(pid_t pid) {
  std::error_code error;
  int files = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++files;
  return files;
}

// The open files of `pid` by what they point at (sockets and pipes by kind).
std::string OpenFilesByTarget(pid_t pid) {
  std::map<std::string, int> targets;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (const size_t colon = target.find(":["); colon != std::string::npos) target.resize(colon);
    ++targets[target];
  }
  std::string text;
  for (const auto& [target, count] : targets) text += std::to_string(count) + " " + target + "\n";
  return text;
}

class HostileClientsTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    if (!vxmtest::InTestNamespace())
      GTEST_SKIP() << "needs the private test network namespace";
    if (vxmtest::RunProgram({"python3", "-c", "pass"}) != 0)
      GTEST_SKIP() << "python3 missing";
  }
  // A library of one two-minute WAV (23 MB), served by the program on `port`;
  // sets the control and media URLs.
  void StartServer(int port) {
    const std::string music = Root() + "music/";
    mkdir(music.c_str(), 0700);
    if (vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=120", "-ac", "2", "-ar", "48000"},
                                music, "tone.wav")
            .empty())
      GTEST_SKIP() << "ffmpeg missing";
    Serve(port, music, "");
  }
  // The library of `music` served by the program on `port`, after `sql` on
  // the configuration; sets the control and media URLs.
  void Serve(int port, const std::string& music, const std::string& sql) {
    ASSERT_NE(vxmtest::CommandOutput(std::string(VXM_FIRST_RUN_EXE) + " --music '" + music + "' && echo added")
                  .find("added"),
              std::string::npos);
    sqlite3_exec(CDBConfig::GetDB(true, true)->Handle(),
                 ("UPDATE Config SET ServerPort=" + std::to_string(port) + ";" + sql).c_str(), nullptr, nullptr,
                 nullptr);
    CDBConfig::CloseDB(true);
    Launch(port);
    for (const auto start = Clock::now(); m_media.empty() && Clock::now() - start < std::chrono::seconds(60);) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      m_media = FirstResource();
    }
    ASSERT_FALSE(m_media.empty()) << vxmtest::ReadFile(Root() + "server.log");
  }
  // Starts the program and waits for its description; sets the control URL.
  void Launch(int port) {
    ASSERT_TRUE(m_server.Start(Root() + "server.log"));
    const std::string host = "http://" + std::string(vxmtest::kAddrA) + ":" + std::to_string(port);
    std::string description;
    for (int i = 0; i < 200 && description.find("<UDN>uuid:") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      description = vxmtest::CommandOutput("curl -s --max-time 2 --interface " + std::string(vxmtest::kAddrB) + " " +
                                           host + "/DeviceDescription.xml");
    }
    const size_t udn = description.find("<UDN>uuid:");
    ASSERT_NE(udn, std::string::npos) << vxmtest::ReadFile(Root() + "server.log");
    m_control = host + "/" + description.substr(udn + 10, 36) + "/ContentDirectory/control.xml";
  }
  // The resource URL of the first item, going down the first containers first.
  std::string FirstResource() {
    std::vector<std::string> todo = {"0"};
    for (int walked = 0; !todo.empty() && walked < 50; ++walked) {
      const std::string id = todo.back();
      todo.pop_back();
      pugi::xml_document doc;
      const auto answer = servertest::Call(m_control, "", CMediaServerBase::kContentDirectoryType, "Browse",
                                           servertest::Browse(id, "BrowseDirectChildren", 0, 100), "curl", Root());
      if (!doc.load_string(answer.Arg("Result").c_str()))
        continue;
      std::vector<std::string> containers;
      for (pugi::xml_node node : doc.child("DIDL-Lite").children()) {
        if (node.child("res"))
          return node.child_value("res");
        if (std::string(node.name()) == "container")
          containers.push_back(node.attribute("id").value());
      }
      todo.insert(todo.end(), containers.rbegin(), containers.rend());
    }
    return "";
  }
  // Runs the clients' script (the ordinary client on `client`, the attack
  // from `sources`); its JSON line.
  std::string Clients(const std::string& kind, int perSource, int seconds, const std::string& more = "",
                      const char* client = vxmtest::kAddrB, const char* sources = vxmtest::kClientAddresses) {
    const std::string command = std::string("python3 ") + VXM_HOSTILE_CLIENTS + " " + kind + " --media '" + m_media +
                                "' --control '" + m_control + "' --client " + client + " --sources " + sources +
                                " --per-source " + std::to_string(perSource) + " --seconds " +
                                std::to_string(seconds) + more + " 2>&1";
    return vxmtest::CommandOutput(command);
  }
  // Runs the attack of `kind` beside the ordinary client; `figure` of the
  // attack's own shows it was real. The clients' JSON line.
  std::string Attack(const char* kind, int perSource, const char* figure, int least, const std::string& more = "",
                     const char* sources = vxmtest::kClientAddresses) {
    const SHeld idle = Steady();
    const std::string result =
        Clients(kind, perSource, Knob("VXM_HOSTILE_SECONDS", 12), more, vxmtest::kAddrB, sources);
    std::printf("%s%s: %s", kind, more.c_str(), result.c_str());
    EXPECT_GE(Figure(result, figure), least) << result;
    // How soon is the benchmark's figure (within a second on a quiet
    // machine); here every request is answered, none starved.
    EXPECT_GE(Figure(result, "requests"), 2) << result;
    EXPECT_EQ(Figure(result, "failed"), 0) << result;
    EXPECT_LT(Figure(result, "worst_ms"), 8000) << result;
    const SHeld after = SettlesTo(idle);
    EXPECT_LE(after.threads, idle.threads) << "idle:\n" << m_idleThreads << "after:\n" << ThreadsByName(m_server.Pid());
    EXPECT_LE(after.files, idle.files) << OpenFilesByTarget(m_server.Pid());
    return result;
  }
  // What the server holds once it has held the same for 3 s (its start-up
  // threads may come after the library is listed), waiting up to 20 s.
  SHeld Steady() {
    SHeld last = HeldBy(m_server.Pid());
    int same = 0;
    for (const auto start = Clock::now(); same < 6 && Clock::now() - start < std::chrono::seconds(20); ++same) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const SHeld now = HeldBy(m_server.Pid());
      if (now.threads != last.threads || now.files != last.files) same = -1;
      last = now;
    }
    m_idleThreads = ThreadsByName(m_server.Pid());
    return last;
  }
  // Waits up to 40 s for the server to hold no more than `idle` (connection
  // threads of a loaded machine end late).
  SHeld SettlesTo(const SHeld& idle) {
    SHeld now = HeldBy(m_server.Pid());
    for (const auto start = Clock::now();
         (now.threads > idle.threads || now.files > idle.files) && Clock::now() - start < std::chrono::seconds(40);) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      now = HeldBy(m_server.Pid());
    }
    return now;
  }

  // What the server holds idle: its open files once their count has stayed
  // the same for two seconds (the scan and the network set up), within 20 s.
  int IdleFiles() {
    int idle = OpenFiles(m_server.Pid());
    for (int same = 0, i = 0; same < 8 && i < 80; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const int now = OpenFiles(m_server.Pid());
      same = now == idle ? same + 1 : 0;
      idle = now;
    }
    return idle;
  }
  // `count` copies of a 6 s FLAC tone served on `port`, converted by the
  // real ffmpeg through a wrapper running `ffmpeg` (its command): the MP3
  // URLs offered to a client that plays no FLAC, all of them within a minute.
  void ServeConversions(int port, int count, const std::string& ffmpeg, std::set<std::string>& urls) {
    const std::string music = Root() + "music/", bin = Root() + "bin/";
    mkdir(music.c_str(), 0700);
    mkdir(bin.c_str(), 0700);
    const std::string tone = vxmtest::MakeWithFfmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=6", "-c:a", "flac"}, music, "tone0.flac");
    if (tone.empty())
      GTEST_SKIP() << "ffmpeg missing";
    for (int i = 1; i < count; ++i)
      std::filesystem::copy_file(tone, music + "tone" + std::to_string(i) + ".flac");
    ASSERT_TRUE(vxmtest::WriteFile(bin + "ffmpeg", "#!/bin/sh\n" + ffmpeg + " \"$@\"\n"));
    chmod((bin + "ffmpeg").c_str(), 0700);
    Serve(port, music, "UPDATE Folders SET PathToTranscoders='" + bin + "'");
    const size_t wanted = static_cast<size_t>(count);
    for (const auto start = Clock::now(); urls.size() < wanted && Clock::now() - start < std::chrono::seconds(60);) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      servertest::WalkObjects(m_control, Root(), kNoFlacAgent, [&](pugi::xml_node node) {
        for (pugi::xml_node res : node.children("res"))
          if (std::string(res.attribute("protocolInfo").value()).find("audio/mpeg") != std::string::npos)
            urls.insert(res.child_value());
        return urls.size() >= wanted;
      });
    }
    ASSERT_EQ(urls.size(), wanted) << vxmtest::ReadFile(Root() + "server.log");
  }
  // Within a minute the server holds no more than ten open files above `idle`.
  void ExpectFilesBackTo(int idle) {
    const auto start = Clock::now();
    int now = OpenFiles(m_server.Pid());
    for (; now > idle + 10 && Clock::now() - start < std::chrono::seconds(60); now = OpenFiles(m_server.Pid()))
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("open files: idle %d, afterwards %d\n", idle, now);
    EXPECT_LE(now, idle + 10) << OpenFilesByTarget(m_server.Pid());
  }

  servertest::CServerProcess m_server;
  std::string m_control, m_media;
  std::string m_idleThreads;  // by name, when Steady() last measured
};

// 300 stalled readers (15 from each address) or 320 trickled heads (16 each):
// every request of the ordinary client is answered, and once the attack is
// over the server holds no more threads and files than before it.
TEST_F(HostileClientsTest, StalledReadersLeaveRoomForAnOrdinaryClient) {
  StartServer(54080);
  Attack("stalled", 15, "stalled", 150);  // the readers got their 64 KB
}

TEST_F(HostileClientsTest, TrickledHeadsLeaveRoomForAnOrdinaryClient) {
  StartServer(54090);
  Attack("slowheads", 16, "opened", 320);  // dropped heads were opened again
}

// 300 readers from twenty-four addresses that each let 100 bytes through every
// 2 s, then every 0.2 s, hold every slot: the faster ones never stall, but once
// they have been read for a few seconds their rate shows under the floor, so
// every request of the ordinary client is answered all the same.
TEST_F(HostileClientsTest, TricklingReadersLeaveRoomForAnOrdinaryClient) {
  StartServer(54380);
  for (const char* every : {"2", "0.2"}) {
    SCOPED_TRACE(every);
    Attack("trickle", 13, "most_held", 250, std::string(" --total 300 --settle 5 --trickle-every ") + every,
           vxmtest::kMoreClientAddresses);
  }
}

// 256 readers from twenty-four addresses that each read 4 KB every 2 s, above
// the rate floor, hold every slot they can get while those addresses also
// browse, six requests a second in turn: each newcomer takes the place of a
// slow reader (its own address's slowest, or the slowest of the address
// holding most), so every Browse of theirs and every request of the ordinary
// client is answered, and a player beside it reading 200 kB/s streams to its end.
TEST_F(HostileClientsTest, ReadersAboveTheFloorGiveWayAndAPlayerKeepsItsStream) {
  StartServer(54390);
  const std::string result =
      Attack("trickle", 11, "most_held", 200,
             " --total 256 --settle 5 --trickle-every 2 --trickle-bytes 4096 --player-rate 200000 --newcomers 6",
             vxmtest::kMoreClientAddresses);
  EXPECT_GE(Figure(result, "newcomer_requests"), 12) << result;
  EXPECT_EQ(Figure(result, "newcomer_failed"), 0) << result;
  EXPECT_LT(Figure(result, "newcomer_worst_ms"), 8000) << result;
  EXPECT_NE(result.find("\"player_whole\": true"), std::string::npos) << result;
}

// Sixteen readers of one address that stopped reading hold its share: its
// next requests are answered all the same, each in place of one of them.
TEST_F(HostileClientsTest, AnAddressHoldingItsShareOfStalledReadersIsAnswered) {
  StartServer(54480);
  const std::string result = Clients("oneaddress", 16, 40, " --settle 5", vxmtest::kAddrB, "10.254.1.100");
  std::printf("oneaddress: %s", result.c_str());
  EXPECT_EQ(Figure(result, "stalled"), 16) << result;
  EXPECT_GE(Figure(result, "requests"), 5) << result;
  EXPECT_EQ(Figure(result, "failed"), 0) << result;
  EXPECT_LT(Figure(result, "worst_ms"), 8000) << result;
}

// Server sockets of `port` connected with `client` (IPv4, this namespace).
int EstablishedWith(int port, const std::string& client) {
  in_addr address{};
  inet_pton(AF_INET, client.c_str(), &address);
  char remote[16];
  std::snprintf(remote, sizeof remote, "%08X", address.s_addr);
  char local[8];
  std::snprintf(local, sizeof local, ":%04X", port);
  std::ifstream table("/proc/net/tcp");
  int count = 0;
  for (std::string line; std::getline(table, line);) {
    const std::vector<std::string> fields = vxm::Split(vxm::Trim(line), ' ');
    std::vector<std::string> cells;
    for (const std::string& field : fields)
      if (!field.empty()) cells.push_back(field);
    count += cells.size() > 3 && cells[1].size() > 5 && cells[1].substr(cells[1].size() - 5) == local &&
             cells[2].rfind(remote, 0) == 0 && cells[3] == "01";
  }
  return count;
}

// A paused player keeps its stream, longer than the server's idle time-out
// (60 s), which a media answer does not keep; beside it, a stream whose
// reader never reads again is held as long and released within seconds of
// the server's stall limit (shortened here to the pause and six seconds).
TEST_F(HostileClientsTest, APausedPlayerKeepsItsStreamAndAnAbandonedOneIsReleased) {
  const int pause = Knob("VXM_PAUSE_SECONDS", 70), limit = pause + 6;
  const std::string abandoner = "10.254.1.100";
  setenv("VXM_STALL_LIMIT_SECONDS", std::to_string(limit).c_str(), 1);
  StartServer(54180);
  unsetenv("VXM_STALL_LIMIT_SECONDS");
  std::string abandoned;
  std::thread holder([&] { abandoned = Clients("abandon", 1, limit + 7, "", abandoner.c_str()); });
  long long opened = -1, released = -1;
  const auto start = Clock::now();
  std::thread sampler([&] {
    while (released < 0 && Clock::now() - start < std::chrono::seconds(limit + 7)) {
      const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      const int held = EstablishedWith(54180, abandoner);
      if (held > 0 && opened < 0) opened = now;
      if (held == 0 && opened >= 0) released = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  const std::string result = Clients("pause", 1, pause);
  std::printf("pause: %s", result.c_str());
  EXPECT_NE(result.find("\"whole\": true"), std::string::npos) << result;
  EXPECT_GT(Figure(result, "length"), 20000000) << result;
  sampler.join();
  holder.join();
  std::printf("abandoned stream: held from %lld ms, released at %lld ms (stall limit %d s): %s", opened, released,
              limit, abandoned.c_str());
  EXPECT_GE(opened, 0);
  EXPECT_GE(released - opened, (limit - 1) * 1000LL);
  EXPECT_LE(released - opened, (limit + 5) * 1000LL);
}

// 7,000 Browse and media requests, up to 240 at once from twenty addresses:
// afterwards the server holds no more than ten open files (database files
// included) above what it held idle.
TEST_F(HostileClientsTest, LoadGivesBackItsOpenFiles) {
  StartServer(54280);
  const int idle = IdleFiles();
  const std::string result = Clients("load", 1, 240, " --requests 7000 --at-once 240");
  std::printf("load: %s", result.c_str());
  EXPECT_GE(Figure(result, "answered"), 3500) << result;
  ExpectFilesBackTo(idle);
}

// 80 conversions, eight at a time: a FLAC converted to MP3 by the real ffmpeg
// for a client that plays no FLAC, streamed while it is made; afterwards the
// server holds no more than ten open files above what it held idle.
TEST_F(HostileClientsTest, ConversionsGiveBackTheirOpenFiles) {
  constexpr int kConversions = 80;
  std::set<std::string> urls;
  ASSERT_NO_FATAL_FAILURE(ServeConversions(54610, kConversions, "exec ffmpeg", urls));
  if (IsSkipped()) return;
  // Started again on the library it made: what it holds idle is not what the first scan left.
  int status = 0;
  ASSERT_GE(m_server.Stop(status).count(), 0);
  Launch(54610);
  ASSERT_FALSE(FirstResource().empty());  // a client's first look
  const int idle = IdleFiles();
  std::string list;
  for (const std::string& url : urls) list += url + "\n";
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "urls.txt", list));
  const std::string codes = vxmtest::CommandOutput(
      "xargs -P 8 -n 1 curl -s -o /dev/null --max-time 30 -w '%{http_code} %{size_download}\\n' --interface " +
      std::string(vxmtest::kAddrB) + " -A '" + kNoFlacAgent + "' < '" + Root() + "urls.txt'");
  int converted = 0;
  for (const std::string& line : vxm::Split(codes, '\n'))
    converted += line.rfind("200 ", 0) == 0 && std::atoll(line.c_str() + 4) > 20480;
  EXPECT_EQ(converted, kConversions) << codes;
  ExpectFilesBackTo(idle);
}

// One client asks for a conversion of every file at once (as many as the
// machine has conversion slots, and one more): it gets all the slots but one,
// the rest are answered 503, and another device asking meanwhile gets the
// slot left. The real ffmpeg converts in real time, so the slots stay taken.
TEST_F(HostileClientsTest, AClientAskingForEveryConversionLeavesOneForAnother) {
  const int slots = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  if (slots < 2)
    GTEST_SKIP() << "one conversion slot: none can be kept for another device";
  const int conversions = slots + 2;  // the hog's, and one for the other device
  std::set<std::string> found;
  ASSERT_NO_FATAL_FAILURE(ServeConversions(54710, conversions, "exec ffmpeg -re", found));
  if (IsSkipped()) return;
  std::vector<std::string> urls(found.begin(), found.end());
  const std::string other = urls.back();
  urls.pop_back();
  std::string list;
  for (const std::string& url : urls) list += url + "\n";
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "urls.txt", list));
  const auto curl = [&](const std::string& source) {
    return "curl -s -o /dev/null --max-time 30 -w '%{http_code} %{size_download}\\n' --interface " + source +
           " -A '" + kNoFlacAgent + "'";
  };
  std::string codes;
  std::thread hog([&] {
    codes = vxmtest::CommandOutput("xargs -P " + std::to_string(urls.size()) + " -n 1 " + curl("10.254.1.100") +
                                   " < '" + Root() + "urls.txt'");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the hog's requests are in
  const std::string answer = vxmtest::CommandOutput(curl(vxmtest::kAddrB) + " '" + other + "'");
  hog.join();
  int converted = 0, busy = 0;
  for (const std::string& line : vxm::Split(codes, '\n')) {
    converted += line.rfind("200 ", 0) == 0 && std::atoll(line.c_str() + 4) > 20480;
    busy += line.rfind("503 ", 0) == 0;
  }
  std::printf("conversion slots %d: the hog got %d, %d refused; the other device: %s", slots, converted, busy,
              answer.c_str());
  EXPECT_EQ(converted, slots - 1) << codes;
  EXPECT_EQ(busy, static_cast<int>(urls.size()) - (slots - 1)) << codes;
  EXPECT_EQ(answer.substr(0, 4), "200 ") << answer << vxmtest::ReadFile(Root() + "server.log").substr(0, 4000);
  EXPECT_GT(std::atoll(answer.c_str() + 4), 20480) << answer;
}

}  // namespace
