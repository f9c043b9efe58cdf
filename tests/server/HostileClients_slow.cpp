// The server program against hostile clients from twenty addresses of the
// subnet, in the test namespace: readers that stop reading after 64 KB and
// request heads trickled a byte a second hold every slot they can get, while
// an ordinary client browses and streams once a second; a paused player alone
// keeps its stream. The clients are tests/server/HostileClients.py. Lengths:
// VXM_HOSTILE_SECONDS (attack, default 12) and VXM_PAUSE_SECONDS (default 8);
// scripts/bench-hostile-clients.sh runs the full minute and ten minutes.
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
  // Runs the clients' script; its JSON line.
  std::string Clients(const std::string& kind, int perSource, int seconds, const std::string& more = "") {
    const std::string command = std::string("python3 ") + VXM_HOSTILE_CLIENTS + " " + kind + " --media '" + m_media +
                                "' --control '" + m_control + "' --client " + vxmtest::kAddrB + " --sources " +
                                vxmtest::kClientAddresses + " --per-source " + std::to_string(perSource) +
                                " --seconds " + std::to_string(seconds) + more + " 2>&1";
    return vxmtest::CommandOutput(command);
  }
  // Runs the attack of `kind` beside the ordinary client; `figure` of the
  // attack's own shows it was real.
  void Attack(const char* kind, int perSource, const char* figure, int least) {
    const SHeld idle = Steady();
    const std::string result = Clients(kind, perSource, Knob("VXM_HOSTILE_SECONDS", 12));
    std::printf("%s: %s", kind, result.c_str());
    EXPECT_GE(Figure(result, figure), least) << result;
    // How soon is the benchmark's figure (within a second on a quiet
    // machine); here every request is answered, none starved.
    EXPECT_GE(Figure(result, "requests"), 2) << result;
    EXPECT_EQ(Figure(result, "failed"), 0) << result;
    EXPECT_LT(Figure(result, "worst_ms"), 8000) << result;
    const SHeld after = SettlesTo(idle);
    EXPECT_LE(after.threads, idle.threads);
    EXPECT_LE(after.files, idle.files);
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

TEST_F(HostileClientsTest, APausedPlayerAloneKeepsItsStream) {
  StartServer(54180);
  // Longer than the server's idle time-out (60 s), which a media answer does not keep.
  const std::string result = Clients("pause", 1, Knob("VXM_PAUSE_SECONDS", 70));
  std::printf("pause: %s", result.c_str());
  EXPECT_NE(result.find("\"whole\": true"), std::string::npos) << result;
  EXPECT_GT(Figure(result, "length"), 20000000) << result;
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
  const std::string music = Root() + "music/", bin = Root() + "bin/";
  mkdir(music.c_str(), 0700);
  mkdir(bin.c_str(), 0700);
  const std::string tone = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "sine=frequency=440:duration=6", "-c:a", "flac"}, music, "tone0.flac");
  if (tone.empty())
    GTEST_SKIP() << "ffmpeg missing";
  for (int i = 1; i < kConversions; ++i)
    std::filesystem::copy_file(tone, music + "tone" + std::to_string(i) + ".flac");
  ASSERT_TRUE(vxmtest::WriteFile(bin + "ffmpeg", "#!/bin/sh\nexec ffmpeg \"$@\"\n"));
  chmod((bin + "ffmpeg").c_str(), 0700);
  Serve(54610, music, "UPDATE Folders SET PathToTranscoders='" + bin + "'");
  const char* agent = "Xbox/2.0.17559.0 UPnP/1.0 Xbox/2.0.17559.0";
  std::set<std::string> urls;
  for (const auto start = Clock::now();
       urls.size() < kConversions && Clock::now() - start < std::chrono::seconds(60);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    servertest::WalkObjects(m_control, Root(), agent, [&](pugi::xml_node node) {
      for (pugi::xml_node res : node.children("res"))
        if (std::string(res.attribute("protocolInfo").value()).find("audio/mpeg") != std::string::npos)
          urls.insert(res.child_value());
      return urls.size() >= kConversions;
    });
  }
  ASSERT_EQ(urls.size(), static_cast<size_t>(kConversions)) << vxmtest::ReadFile(Root() + "server.log");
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
      std::string(vxmtest::kAddrB) + " -A '" + agent + "' < '" + Root() + "urls.txt'");
  int converted = 0;
  for (const std::string& line : vxm::Split(codes, '\n'))
    converted += line.rfind("200 ", 0) == 0 && std::atoll(line.c_str() + 4) > 20480;
  EXPECT_EQ(converted, kConversions) << codes;
  ExpectFilesBackTo(idle);
}

}  // namespace
