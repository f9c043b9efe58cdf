// The update check: versions compared as the design says, the version read
// from the information file, and whole checks against a local HTTP server on
// 127.0.0.1 (a newer version, the same one, a file over the size cap, a
// server that never answers) while a timer of the window keeps ticking.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "manager/ManagerTestEnv.h"
#include "manager/shell/Msg.h"
#include "manager/shell/UpdateCheck.h"

namespace {

// Checks the update check from its parts to the whole: comparing version texts, reading a version
// out of an information file, then complete checks over HTTP. For the whole checks a small server
// thread on the loopback address gives one fixed answer, the check runs through the event loop
// until its Finished signal, and the prompts recorded by the test environment show what the user
// would have seen. The prompt's answer has to be set before a check starts, as it is taken while
// the check runs.
TEST(UpdateCheckVersionTest, ComparesFourNumbersAsTheDesignSays) {
  struct SCase {
    const char* downloaded;
    const char* current;
    bool newer;
  };
  // Commas separate like dots, and missing numbers count as zero, so 2.1 equals 2.1.0.0. Numbers
  // compare by value: 10 is above 9, and 4294967295 must not wrap to a negative. An empty part is
  // skipped: 2..1 reads as 2.1 and beats 2.0.9. A fifth number is ignored, and a leading letter
  // keeps V2.2 from counting as newer.
  const SCase cases[] = {
      {"2,1,0,200", "2.1.0.199", true},   {"2.1", "2.1.0.0", false},       {"2.1.0.199", "2.1.0.200", false},
      {"V2.2", "2.1.0.0", false},         {"2.1.0.0A", "2.1.0.0a", false}, {"", "1.0.0.0", false},
      {"3", "2.9.9.9", true},             {"2..1", "2.0.9", true},         {"2.1.0.0.9", "2.1.0.0", false},
      {"4294967295", "1", true},          {"1.0.0.10", "1.0.0.9", true},   {"1.0.0.0", "1.0.0.0", false},
  };
  for (const SCase& c : cases)
    EXPECT_EQ(CUpdateCheck::IsNewer(QString::fromLatin1(c.downloaded), QString::fromLatin1(c.current)), c.newer)
        << c.downloaded << " vs " << c.current;
}

TEST(UpdateCheckVersionTest, ReadsTheVersionOfItsSection) {
  struct SCase {
    const char* file;
    const char* version;
  };
  // Section and key match in either case, with spaces around key and value dropped. A Version line
  // in another section or before the first one does not count, and the result is then empty.
  const SCase cases[] = {
      {"[VXM]\r\nVersion=2.1.0.200\r\n", "2.1.0.200"},
      {"; note\n[Other]\nVersion=9\n[vxm]\n  version = 3.0 \n", "3.0"},
      {"[Other]\nVersion=9\n", ""},
      {"Version=9\n[VXM]\nName=x\n", ""},
  };
  for (const SCase& c : cases)
    EXPECT_EQ(CUpdateCheck::ReadVersion(QByteArray(c.file)).toStdString(), c.version) << c.file;
}

// Answers every connection on 127.0.0.1 with `answer` (after reading the
// request), or holds it open without a word when `answer` is empty.
class CLocalServer {
public:
  // The port is left at zero in the address, so the system picks a free one and getsockname reads
  // it back for Url(). If bind or listen fails, no thread starts and the port stays 0.
  explicit CLocalServer(std::string answer) : m_answer(std::move(answer)) {
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_socket, 4) != 0) return;
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  // The order matters: the flag releases a connection being held open, shutdown wakes a blocked
  // accept4, and the descriptor is closed only after the join, while no thread can still use it.
  ~CLocalServer() {
    m_stop = true;
    shutdown(m_socket, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    close(m_socket);
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/VXM.upd").arg(m_port); }

private:
  void Serve() {
    while (!m_stop) {
      const int client = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      char request[4096];
      (void)recv(client, request, sizeof request, 0);
      // MSG_NOSIGNAL matters when the client hangs up before the whole answer is sent: the send
      // then fails instead of ending the test process with SIGPIPE.
      if (!m_answer.empty()) {
        (void)send(client, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
        close(client);
        continue;
      }
      while (!m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      close(client);
    }
  }

  std::string m_answer;
  int m_socket = -1;
  unsigned m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

std::string Answer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class CUpdateCheckTest : public CManagerTestEnv {};

TEST_F(CUpdateCheckTest, ChecksAgainstALocalServerWithoutHoldingUpTheWindow) {
  struct SCase {
    const char* name;
    std::string answer;
    bool silent;
    int prompts;               // prompts shown
    int mainInstruction;       // the prompt's text id, 0 when none
    bool links;                // the new-version question
  };
  // The body is 71702 bytes and names a much higher version, so a check that ignored the cap would
  // show the new-version question instead of the error.
  const std::string huge = "[VXM]\nVersion=9.0.0.0\n" + std::string(70 * 1024, ';');
  // Silent suppresses the "same version" and failure prompts, but a newer version is still
  // offered.
  const SCase cases[] = {
      {"newer", Answer("[VXM]\r\nVersion=1,2,0,0\r\n"), true, 1, 622, true},
      {"same, silent", Answer("[VXM]\nVersion=1.0.0.0\n"), true, 0, 0, false},
      {"same", Answer("[VXM]\nVersion=1.0.0.0\n"), false, 1, 624, false},
      {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", false, 1, 617, false},
      {"over the cap", Answer(huge), false, 1, 617, false},
      {"never answers, silent", "", true, 0, 0, false},
      {"never answers", "", false, 1, 617, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CLocalServer server(c.answer);
    CUpdateCheck check(server.Url(), nullptr);
    check.SetCurrentVersion(QStringLiteral("1.0.0.0"));
    // Shorter limits let the server that never answers fail after about three seconds, well inside
    // the 20 second bound below.
    CDownloadLimits limits = CUpdateCheck::DefaultLimits();
    limits.connect_timeout_ms = 2000;
    limits.deadline_ms = 3000;
    check.SetLimits(limits);
    Prompt.Requests.clear();
    Prompt.Answers = {CUpdateCheck::kNotNow};
    QSignalSpy finished(&check, &CUpdateCheck::Finished);
    // Ticks are counted to prove the event loop stays free. A quarter of the ideal number is
    // enough: a check of 3000 ms needs 3000 / 20 / 4 = 37 ticks, which allows for a slow machine.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(check.Check(c.silent));
    EXPECT_FALSE(check.Check(c.silent));  // one at a time
    ASSERT_TRUE(finished.wait(30000));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(20));
    // The window's own timer ran all along.
    EXPECT_GE(ticks, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 20 / 4));
    ASSERT_EQ(static_cast<int>(Prompt.Requests.size()), c.prompts);
    if (c.prompts == 0) continue;
    const CPromptRequest& request = Prompt.Requests.front();
    // Only the first ten characters are compared here; the full text with the version numbers
    // filled in is checked below.
    EXPECT_EQ(request.mainInstruction.startsWith(CMsg(c.mainInstruction).Text().left(10)), true)
        << request.mainInstruction.toStdString();
    EXPECT_EQ(!request.links.empty(), c.links);
    if (c.links) {
      // The file said 1,2,0,0, and the prompt shows it with dots.
      EXPECT_EQ(request.mainInstruction.toStdString(), "There is a new version 1.2.0.0 available!");
      EXPECT_EQ(request.content.toStdString(), "You are using version 1.0.0.0");
      ASSERT_EQ(request.links.size(), 4u);
      EXPECT_EQ(request.links[0].id, CUpdateCheck::kDownloadAndNotes);
      EXPECT_EQ(request.links[3].id, CUpdateCheck::kNotNow);
    }
  }
}

TEST_F(CUpdateCheckTest, AnswersLeadToTheDownloadPageAndTheReleaseNotes) {
  struct SCase {
    int answer;
    int downloads;
    int notes;
  };
  const SCase cases[] = {{CUpdateCheck::kDownload, 1, 0},
                         {CUpdateCheck::kReleaseNotes, 0, 1},
                         {CUpdateCheck::kDownloadAndNotes, 1, 1},
                         {CUpdateCheck::kNotNow, 0, 0},
                         {vxm::prompt::kIdCancel, 0, 0}};
  // One server serves all five checks in turn, since it goes back to accepting after each answer.
  // Version 2 is above 1.0, so even these silent checks prompt.
  CLocalServer server(Answer("[VXM]\nVersion=2\n"));
  for (const SCase& c : cases) {
    CUpdateCheck check(server.Url(), nullptr);
    check.SetCurrentVersion(QStringLiteral("1.0"));
    QSignalSpy downloads(&check, &CUpdateCheck::DownloadPageWanted);
    QSignalSpy notes(&check, &CUpdateCheck::ReleaseNotesWanted);
    QSignalSpy finished(&check, &CUpdateCheck::Finished);
    Prompt.Answers = {c.answer};
    ASSERT_TRUE(check.Check(true));
    ASSERT_TRUE(finished.wait(30000));
    // Finished carries the prompt's answer as its first argument.
    EXPECT_EQ(finished.front().front().toInt(), c.answer);
    EXPECT_EQ(downloads.count(), c.downloads) << c.answer;
    EXPECT_EQ(notes.count(), c.notes) << c.answer;
  }
  // Without an address there is no check.
  CUpdateCheck none(QString(), nullptr);
  EXPECT_FALSE(none.Check(true));
  // Without its own version nothing can be compared: an error box, even for a silent check.
  CUpdateCheck unknown(server.Url(), nullptr);
  unknown.SetCurrentVersion(QString());
  Prompt.Requests.clear();
  EXPECT_FALSE(unknown.Check(true));
  // The refused check must not leave the object marked as running.
  EXPECT_FALSE(unknown.Running());
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction.toStdString(), "Internal error: unable to retrieve current version!");
  EXPECT_EQ(Prompt.Requests[0].mainIcon, vxm::prompt::kIconError);
}

}  // namespace
