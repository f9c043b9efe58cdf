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

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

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
    ASSERT_NE(vxmtest::CommandOutput(std::string(VXM_FIRST_RUN_EXE) + " --music '" + music + "' && echo added")
                  .find("added"),
              std::string::npos);
    sqlite3_exec(CDBConfig::GetDB(true, true)->Handle(),
                 ("UPDATE Config SET ServerPort=" + std::to_string(port)).c_str(), nullptr, nullptr, nullptr);
    CDBConfig::CloseDB(true);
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
    for (const auto start = Clock::now(); m_media.empty() && Clock::now() - start < std::chrono::seconds(60);) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      m_media = FirstResource();
    }
    ASSERT_FALSE(m_media.empty()) << vxmtest::ReadFile(Root() + "server.log");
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
  std::string Clients(const std::string& kind, int perSource, int seconds) {
    const std::string command = std::string("python3 ") + VXM_HOSTILE_CLIENTS + " " + kind + " --media '" + m_media +
                                "' --control '" + m_control + "' --client " + vxmtest::kAddrB + " --sources " +
                                vxmtest::kClientAddresses + " --per-source " + std::to_string(perSource) +
                                " --seconds " + std::to_string(seconds) + " 2>&1";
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
  // Waits up to 20 s for the server to hold no more than `idle`.
  SHeld SettlesTo(const SHeld& idle) {
    SHeld now = HeldBy(m_server.Pid());
    for (const auto start = Clock::now();
         (now.threads > idle.threads || now.files > idle.files) && Clock::now() - start < std::chrono::seconds(20);) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      now = HeldBy(m_server.Pid());
    }
    return now;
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

}  // namespace
