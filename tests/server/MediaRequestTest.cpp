// Media requests over HTTP, read back with curl: the file itself with ranges,
// time seeks and HEAD, DLNA headers per device type, side files, folder
// pictures, the Streaming row, and hostile requests that leave the server
// answering.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "core/db/DBHelper.h"
#include "core/db/DBStreaming.h"
#include "core/db/DBTranscoding.h"
#include "core/devices/ThreadTranscoders.h"
#include "kit/Result.h"
#include "kit/UpnpTestDevice.h"
#include "platform/SleepInhibitor.h"
#include "server/DBMediaServer.h"
#include "server/ServerTestEnv.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/StubLogind.h"

namespace {

struct SReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

class MediaRequestTest : public CServerTest {
protected:
  void SetUp() override {
    CServerTest::SetUp();
    if (HasFatalFailure()) return;
    VXM_REQUIRE_NETNS();
  }
  void TearDown() override {
    server.reset();
    transcoders.reset();  // its conversion jobs end before the databases close
    CServerTest::TearDown();
  }
  void StartServer() {
    server = std::make_unique<CDBMediaServer>(upnptest::FastOptions(vxmtest::kAddrA), *devices, "Test",
                                              CUuid::Generate());
    transcoders = std::make_unique<CThreadTranscoders>(true, devices.get());
    server->SetScheduler(transcoders.get());
    ASSERT_EQ(server->Start(), KIT_SUCCESS);
    host = std::string(vxmtest::kAddrA) + ":" + std::to_string(server->Port());
  }
  // A file of `size` bytes 0, 1, 2 ... as a library item of `type`.
  int64_t AddSized(int type, int64_t size, int64_t duration, std::string* path = nullptr) {
    const std::string file = Root() + "media" + std::to_string(++m_files) + ".bin";
    std::string bytes(static_cast<size_t>(size), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    EXPECT_TRUE(vxmtest::WriteFile(file, bytes));
    int64_t id = 0;
    if (type == 11) id = AddVideo(0, "Film");
    else if (type == 10) id = AddMusic(0, "Song");
    else id = AddPicture(0, "Picture");
    Set(id, "Path='" + file + "',FileSize=" + std::to_string(size) + ",Duration=" + std::to_string(duration));
    if (path) *path = file;
    return id;
  }
  static std::string Id(int64_t id, int kind) { return "/0I" + std::to_string(id) + "I" + std::to_string(kind); }

  SReply Fetch(const std::string& target, const std::vector<std::string>& headers = {},
               const std::string& family = "generic", bool head = false) {
    const std::string out = Root() + "body.bin", dump = Root() + "headers.txt";
    std::remove(out.c_str());
    std::string command = "curl -s --max-time 20 --path-as-is --interface " + std::string(vxmtest::kAddrB) +
                          " -A Family/" + family + " -D '" + dump + "' -o '" + out + "'";
    if (head) command += " -I";
    for (const std::string& header : headers) command += " -H '" + header + "'";
    command += " 'http://" + host + target + "'";
    EXPECT_EQ(system(command.c_str()) & 0xff, 0) << command;
    SReply reply;
    std::ifstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("HTTP/", 0) == 0) {
        reply.status = std::atoi(line.c_str() + 9);
        reply.headers.clear();
      } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size() : value.find_first_not_of(' '));
        reply.headers[Lower(line.substr(0, colon))] = value;
      }
    }
    reply.body = vxmtest::ReadFile(out);
    return reply;
  }

  std::unique_ptr<CThreadTranscoders> transcoders;  // keeps the conversion jobs the requests start
  std::unique_ptr<CDBMediaServer> server;
  std::string host;
  int m_files = 0;
};

TEST_F(MediaRequestTest, NativeFileWithRangesAndHead) {
  std::string path;
  const int64_t id = AddSized(11, 1000, 1200000000, &path);
  StartServer();
  const std::string source = vxmtest::ReadFile(path);

  SReply whole = Fetch(Id(id, 11));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, source);
  EXPECT_EQ(whole.Header("content-length"), "1000");
  EXPECT_EQ(whole.Header("transfermode.dlna.org"), "Streaming");
  EXPECT_EQ(whole.Header("accept-ranges"), "bytes");

  SReply tail = Fetch(Id(id, 11), {"Range: bytes=100-"});
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.Header("content-range"), "bytes 100-999/1000");
  EXPECT_EQ(tail.body, source.substr(100));

  SReply suffix = Fetch(Id(id, 11), {"Range: bytes=-300"});
  EXPECT_EQ(suffix.status, 206);
  EXPECT_EQ(suffix.body, source.substr(700));

  SReply inner = Fetch(Id(id, 11), {"Range: bytes=10-19"});
  EXPECT_EQ(inner.status, 206);
  EXPECT_EQ(inner.body, source.substr(10, 10));

  SReply first = Fetch(Id(id, 11), {"Range: bytes=0-0"});
  EXPECT_EQ(first.status, 206);
  EXPECT_EQ(first.Header("content-range"), "bytes 0-0/1000");
  EXPECT_EQ(first.Header("content-length"), "1");
  EXPECT_EQ(first.body, source.substr(0, 1));

  SReply invalid = Fetch(Id(id, 11), {"Range: bytes=-"});  // no range at all: ignored
  EXPECT_EQ(invalid.status, 200);
  EXPECT_EQ(invalid.Header("content-range"), "");
  EXPECT_EQ(invalid.body, source);

  SReply beyond = Fetch(Id(id, 11), {"Range: bytes=5000-"});
  EXPECT_EQ(beyond.status, 416);
  EXPECT_TRUE(beyond.body.empty());

  SReply head = Fetch(Id(id, 11), {}, "generic", true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("content-length"), "1000");
  EXPECT_EQ(head.Header("content-type"), whole.Header("content-type"));
}

// A definition that does not seek by time refuses every time seek, an
// unreadable one too; the answers the seeking ones get are MediaTimeSeekTest's.
TEST_F(MediaRequestTest, TimeSeekNotOfferedIsRefused) {
  const int64_t id = AddSized(11, 1000, 1200000000);  // 20 minutes
  StartServer();
  for (const char* seek : {"npt=600.0-", "npt=0-", "npt=99999.0-", "npt=abc"}) {
    SReply reply = Fetch(Id(id, 11), {std::string("TimeSeekRange.dlna.org: ") + seek});
    EXPECT_EQ(reply.status, 406) << seek;
    EXPECT_TRUE(reply.body.empty()) << seek;
  }
  EXPECT_EQ(Fetch(Id(id, 11)).status, 200);
}

// A library file's ranges are answered as HTTP defines them; a refusal is 416
// with the file's length, or the whole file for the players that take it as a
// partial answer; a Range that cannot be read is no range.
TEST_F(MediaRequestTest, RefusedRangesByDeviceType) {
  std::string path;
  const int64_t id = AddSized(11, 1000, 0, &path);
  StartServer();
  const std::string file = vxmtest::ReadFile(path);
  SReply beyond = Fetch(Id(id, 11), {"Range: bytes=100-5000"});
  EXPECT_EQ(beyond.status, 206);
  EXPECT_EQ(beyond.Header("content-range"), "bytes 100-999/1000");
  EXPECT_EQ(beyond.body, file.substr(100));
  SReply generic = Fetch(Id(id, 11), {"Range: bytes=2000-3000"});
  EXPECT_EQ(generic.status, 416);
  EXPECT_EQ(generic.Header("content-range"), "bytes */1000");
  EXPECT_TRUE(generic.body.empty());
  // The lg partial answer: 206, the whole file named and sent.
  SReply lg = Fetch(Id(id, 11), {"Range: bytes=2000-3000"}, "lg");
  EXPECT_EQ(lg.status, 206);
  EXPECT_EQ(lg.Header("content-range"), "bytes 0-999/1000");
  EXPECT_EQ(lg.body, file);
  SReply multi = Fetch(Id(id, 11), {"Range: bytes=0-99,200-299"});
  EXPECT_EQ(multi.status, 416);
  EXPECT_EQ(multi.Header("content-range"), "bytes */1000");
  for (const char* unread : {"Range: items=0-1", "Range: bytes=abc", "Range: bytes=x-1"}) {
    SReply whole = Fetch(Id(id, 11), {unread});
    EXPECT_EQ(whole.status, 200) << unread;
    EXPECT_EQ(whole.Header("content-range"), "") << unread;
    EXPECT_EQ(whole.body, file) << unread;
  }
}

TEST_F(MediaRequestTest, DlnaHeadersPerDevice) {
  const int64_t id = AddSized(11, 1000, 10000000);
  StartServer();
  const std::vector<std::string> asks = {"getcontentFeatures.dlna.org: 1", "getAvailableSeekRange.dlna.org: 1",
                                         "getMediaInfo.sec: 1"};
  SReply generic = Fetch(Id(id, 11), asks);
  EXPECT_NE(generic.Header("contentfeatures.dlna.org").find("DLNA.ORG_OP="), std::string::npos);
  EXPECT_EQ(generic.Header("availableseekrange.dlna.org"), "1 npt=0.000-10.000 bytes=0-999");
  EXPECT_EQ(generic.Header("mediainfo.sec"), "SEC_Duration=10000;");
  EXPECT_EQ(generic.Header("realtimeinfo.dlna.org"), "DLNA.ORG_TLAG=*");
  SReply mode = Fetch(Id(id, 11), {"transferMode.dlna.org: Interactive"});
  EXPECT_EQ(mode.Header("transfermode.dlna.org"), "Interactive");
  SReply sony = Fetch(Id(id, 11), {}, "sony");
  EXPECT_EQ(sony.Header("availableseekrange.dlna.org"), "1 npt=0.000-10.000 bytes=0-999");
}

TEST_F(MediaRequestTest, SideFilesAndFolderPictures) {
  const int64_t id = AddSized(11, 1000, 600000000);
  const std::string srt = Root() + "film.srt", smi = Root() + "film.smi";
  ASSERT_TRUE(vxmtest::WriteFile(srt, "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n"));
  ASSERT_TRUE(vxmtest::WriteFile(smi, "<SAMI></SAMI>"));
  Exec("INSERT INTO ExternalFilesToFiles VALUES('" + srt + "',1," + std::to_string(id) + ")");
  Exec("INSERT INTO ExternalFilesToFiles VALUES('" + smi + "',2," + std::to_string(id) + ")");
  const int64_t folder = AddFolder(1, "Pictures");
  const int64_t bare = AddFolder(1, "Bare");
  Exec("INSERT INTO Thumbnails VALUES(77, X'FFD8FFE0ABCD', 0, 0)");
  Exec("UPDATE Folders SET ThumbnailID=77 WHERE ID=" + std::to_string(folder));
  StartServer();

  struct SCase {
    std::string target;
    std::string family;
    int status;
    std::string type;
    std::string body;
  } const cases[] = {
      {Id(id, 14) + ".srt", "generic", 200, "text/srt", vxmtest::ReadFile(srt)},
      {Id(id, 11) + "?sub=film.SRT", "generic", 200, "text/srt", vxmtest::ReadFile(srt)},
      {Id(id, 11) + ".smi", "generic", 200, "smi/caption", "<SAMI></SAMI>"},
      {Id(id, 14) + ".smi", "lg", 200, "text/smi", "<SAMI></SAMI>"},
      {Id(id, 14) + ".sub", "generic", 404, "", ""},
      {Id(id, 11) + "?sub=1", "generic", 404, "", ""},
      {Id(id, 14) + "?x=1", "generic", 200, "", ""},
      {"/0I" + std::to_string(folder) + "I16", "generic", 200, "image/jpeg", std::string("\xFF\xD8\xFF\xE0\xAB\xCD", 6)},
      {"/0I" + std::to_string(bare) + "I16", "generic", 200, "", ""},
  };
  for (const SCase& c : cases) {
    SReply reply = Fetch(c.target, {}, c.family);
    EXPECT_EQ(reply.status, c.status) << c.target;
    if (!c.type.empty()) {
      EXPECT_EQ(reply.Header("content-type"), c.type) << c.target;
    }
    EXPECT_EQ(reply.body, c.body) << c.target;
  }
  SReply range = Fetch(Id(id, 14) + ".srt", {"Range: bytes=3-"});
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, vxmtest::ReadFile(srt).substr(3));
  SReply head = Fetch(Id(id, 14) + ".srt", {}, "generic", true);
  EXPECT_EQ(head.Header("content-length"), std::to_string(vxmtest::ReadFile(srt).size()));
  SReply metadata = Fetch(Id(id, 15));
  EXPECT_EQ(metadata.Header("content-type"), "mta/metafile");
  EXPECT_EQ(metadata.Header("content-length"), std::to_string(metadata.body.size()));
  EXPECT_NE(metadata.body.find("timePoint=\"499999800\""), std::string::npos);
  SReply caption = Fetch(Id(id, 11), {"getCaptionInfo.sec: 1"});
  const std::string url = "http://" + host + "/0I" + std::to_string(id) + "I11I" + std::to_string(id) + "I14.srt";
  EXPECT_EQ(caption.Header("captioninfo.sec"), url);
  EXPECT_EQ(Fetch(url.substr(url.find('/', 7))).body, vxmtest::ReadFile(srt));
}

// An online stream is served while its conversion runs, whatever network
// scheme of a conversion input its address uses. The job's stand-in writes
// 200,000 bytes at once and ends a second later; the address is never read.
TEST_F(MediaRequestTest, OnlineStreamIsServedWhileItsJobRuns) {
  const std::string bin = Root() + "bin/";
  std::filesystem::create_directories(bin);
  ASSERT_TRUE(vxmtest::WriteFile(bin + "ffmpeg", "#!/bin/sh\nfor a; do last=$a; done\nout=${last#file:}\n"
                                                 "head -c 200000 /dev/zero > \"$out\"\nsleep 1\n"));
  ASSERT_EQ(chmod((bin + "ffmpeg").c_str(), 0700), 0);
  ASSERT_EQ(CDBFuncs::SQLExecute(CDBConfig::GetDB(true, false)->Handle(),
                                 ("UPDATE Folders SET PathToTranscoders='" + bin + "'").c_str()),
            SQLITE_DONE);
  StartServer();
  for (const char* url : {"http://127.0.0.1:9/a", "https://127.0.0.1:9/b", "rtsp://127.0.0.1:9/c", "mms://127.0.0.1:9/d"}) {
    const int64_t id = AddVideo(0, url);
    Set(id, std::string("Type=50,Path='") + url + "'");
    SReply reply = Fetch(Id(id, 41));
    EXPECT_EQ(reply.status, 200) << url;
    EXPECT_EQ(reply.body.size(), 200000u) << url;
    EXPECT_EQ(reply.body.find_first_not_of('\0'), std::string::npos) << url;
    const auto jobs = [] {
      std::vector<std::unique_ptr<CDBTranscoding>> rows;
      CDBHelper::GetDB(true)->GetTranscodings(rows, false);
      CDBHelper::CloseDB(false);
      return rows.size();
    };
    for (int i = 0; i < 500 && jobs() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(jobs(), 0u) << url;
  }
}

// The row notes where each send ended (within the records' second): a whole
// file reaches its total.
TEST_F(MediaRequestTest, OneStreamingRowPerFileAndDevice) {
  const int64_t id = AddSized(11, 1000, 0);
  StartServer();
  std::vector<std::unique_ptr<CDBStreaming>> rows;
  const auto settlesAt = [&](int64_t current) {
    for (int i = 0; i < 500; ++i) {
      rows.clear();
      CDBHelper::GetDB(true)->GetStreamings(rows);
      if (rows.size() == 1 && rows[0]->CurrentByte == current) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  EXPECT_EQ(Fetch(Id(id, 11), {"Range: bytes=500-599"}).status, 206);
  EXPECT_TRUE(settlesAt(600));
  EXPECT_EQ(Fetch(Id(id, 11)).status, 200);
  EXPECT_TRUE(settlesAt(1000));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->FileID, id);
  EXPECT_EQ(rows[0]->TotalBytes, 1000);
  EXPECT_EQ(Fetch(Id(id, 11) + "?thumbnail=true").status, 404);  // no picture to convert
}

// A slow client's native send moves its row on as it goes, not only at its end.
TEST_F(MediaRequestTest, StreamingRowFollowsASlowNativeSend) {
  constexpr int64_t kSize = 48 * 1024 * 1024;
  const int64_t id = AddSized(11, kSize, 0);
  StartServer();
  const auto row = [] {
    std::vector<std::unique_ptr<CDBStreaming>> rows;
    CDBHelper::GetDB(true)->GetStreamings(rows);
    CDBHelper::CloseDB(false);
    return rows.size() == 1 ? rows[0]->CurrentByte : -1;
  };
  std::thread client([&] {
    // Leaves after 5 s, a good part of the file still unsent.
    const std::string command = "curl -s --max-time 5 --limit-rate 4M --interface " + std::string(vxmtest::kAddrB) +
                                " -o /dev/null 'http://" + host + Id(id, 11) + "'";
    EXPECT_EQ(WEXITSTATUS(system(command.c_str())), 28);
  });
  // The send's start notes byte 0; a report comes about a second in, written within the next.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
  int64_t during = row();
  while (during <= 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    during = row();
  }
  client.join();
  EXPECT_GT(during, 0);
  int64_t end = row();
  for (int i = 0; i < 300 && end <= during; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    end = row();
  }
  EXPECT_GT(end, during);
  EXPECT_LT(end, kSize);
}

// Conversions that requests start at once are bounded: beyond the slots the
// machine has, or beyond all but one of them for one client address, a
// request for yet another conversion is answered 503 with a Retry-After at
// once, while plain files are served as ever; a client asking for every
// conversion leaves one for another device; once the jobs end, conversions
// start again. The job's stand-in writes 200,000 bytes and runs on for three
// seconds.
TEST_F(MediaRequestTest, LiveConversionsAreBoundedToTheSlots) {
  const std::string bin = Root() + "bin/", started = Root() + "started";
  std::filesystem::create_directories(bin);
  ASSERT_TRUE(vxmtest::WriteFile(bin + "ffmpeg", "#!/bin/sh\necho $$ >> '" + started +
                                                 "'\nfor a; do last=$a; done\nout=${last#file:}\n"
                                                 "head -c 200000 /dev/zero > \"$out\"\nsleep 3\n"));
  ASSERT_EQ(chmod((bin + "ffmpeg").c_str(), 0700), 0);
  ASSERT_EQ(CDBFuncs::SQLExecute(CDBConfig::GetDB(true, false)->Handle(),
                                 ("UPDATE Folders SET PathToTranscoders='" + bin + "'").c_str()),
            SQLITE_DONE);
  CThreadTranscoders scheduler(true, devices.get());
  scheduler.SetSlotLimit(3);
  std::vector<int64_t> films;
  for (int i = 0; i < 9; ++i) films.push_back(AddSized(11, 1000, 10000000));
  const int64_t plain = AddSized(11, 1000, 10000000);
  StartServer();
  server->SetScheduler(&scheduler);
  // Status and Retry-After of a GET from `source`, read by curl.
  const auto get = [&](const std::string& target, const char* source = vxmtest::kAddrB) {
    const std::string answer = vxmtest::CommandOutput(
        "curl -s --max-time 20 --interface " + std::string(source) +
        " -A Family/generic -o /dev/null -w '%{http_code} %header{retry-after}' 'http://" + host + target + "'");
    return answer;
  };
  // One client asks for six conversions at once: it gets two of the three slots.
  std::vector<std::string> answers(6), others(2);
  std::vector<std::thread> clients;
  for (size_t i = 0; i < answers.size(); ++i) clients.emplace_back([&, i] { answers[i] = get(Id(films[i], 41)); });
  EXPECT_EQ(get(Id(plain, 11)), "200 ");  // a plain file meanwhile
  for (int i = 0; i < 500 && scheduler.SlotsTaken() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Meanwhile another device asks for two: it gets the last slot.
  const char* other = "10.254.1.100";
  for (size_t i = 0; i < others.size(); ++i)
    clients.emplace_back([&, i] { others[i] = get(Id(films[6 + i], 41), other); });
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "200 "), 2);
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "503 10"), 4);
  EXPECT_EQ(std::count(others.begin(), others.end(), "200 "), 1);
  EXPECT_EQ(std::count(others.begin(), others.end(), "503 10"), 1);
  EXPECT_EQ(vxm::Split(vxmtest::ReadFile(started), '\n').size(), 3u);  // three ffmpeg processes, no more
  for (int i = 0; i < 500 && scheduler.SlotsTaken() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(scheduler.SlotsTaken(), 0);
  EXPECT_EQ(get(Id(films[8], 41)), "200 ");
  for (int i = 0; i < 500 && scheduler.TranscoderCount() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  server.reset();
}

// A body that streams keeps the computer awake (a logind inhibitor on a
// private bus), from its first byte to its last, and no longer.
TEST_F(MediaRequestTest, StreamingKeepsTheComputerAwake) {
  vxmtest::CStubLogind logind;
  ASSERT_TRUE(logind.Start(Root())) << vxmtest::ReadFile(Root() + "dbus.log");
  CSleepInhibitor inhibitor("VexmiraMediaServer", "Streaming media to a device");
  const int64_t id = AddSized(11, 8 * 1024 * 1024, 0);
  StartServer();
  server->SetSleepInhibitor(&inhibitor);
  const auto until = [](const std::function<bool()>& done, int ms) {
    for (int i = 0; i < ms / 10 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  EXPECT_EQ(Fetch(Id(id, 11), {}, "generic", true).status, 200);  // a HEAD streams nothing
  EXPECT_TRUE(logind.Calls().empty());
  // A client that reads the first bytes, then nothing until the inhibitor is
  // seen held (logind answers when it can; the stream must still run), then
  // the rest.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, vxmtest::kAddrB, &from.sin_addr);
  inet_pton(AF_INET, vxmtest::kAddrA, &to.sin_addr);
  to.sin_port = htons(server->Port());
  timeval limit{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const int window = 64 * 1024;  // most of the body waits at the server meanwhile
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const std::string request = "GET " + Id(id, 11) + " HTTP/1.1\r\nHost: " + host +
                              "\r\nUser-Agent: Family/generic\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  char buffer[65536];
  size_t received = 0;
  ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  received += n > 0 ? static_cast<size_t>(n) : 0;
  EXPECT_EQ(std::string(buffer, std::min<size_t>(received, 12)), "HTTP/1.1 200");
  EXPECT_TRUE(until([&] { return logind.Held() == 1; }, 15000));
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) received += static_cast<size_t>(n);
  close(fd);
  EXPECT_GT(received, 8u * 1024 * 1024);  // the whole body after its head
  EXPECT_TRUE(until([&] { return logind.Held() == 0; }, 5000));
  ASSERT_EQ(logind.Calls().size(), 1u);
  EXPECT_EQ(logind.Calls()[0].what, "sleep");
  server.reset();
}

// The rows are written off the request path; a server that ends writes
// what its answers queued before it is gone.
TEST_F(MediaRequestTest, StoppedServerHasWrittenItsRows) {
  const int64_t a = AddSized(11, 1000, 0), b = AddSized(11, 3000, 0);
  StartServer();
  EXPECT_EQ(Fetch(Id(a, 11), {"Range: bytes=100-199"}).status, 206);
  EXPECT_EQ(Fetch(Id(b, 11)).status, 200);
  server.reset();
  std::vector<std::unique_ptr<CDBStreaming>> rows;
  CDBHelper::GetDB(true)->GetStreamings(rows);
  std::map<int64_t, int64_t> ends;
  for (const auto& row : rows) ends[row->FileID] = row->CurrentByte;
  EXPECT_EQ(ends, (std::map<int64_t, int64_t>{{a, 200}, {b, 3000}}));
}

TEST_F(MediaRequestTest, HostileRequestsAnswerCleanly) {
  const int64_t id = AddSized(11, 1000, 1200000000);
  const int64_t empty = AddSized(11, 0, 1200000000);
  StartServer();
  const struct {
    std::string target;
    std::vector<std::string> headers;
    int status;
  } cases[] = {
      {"/abc", {}, 404},
      {"/0I99999I11", {}, 404},
      {"/0I" + std::to_string(id) + "I99", {}, 404},
      {"/0I" + std::to_string(id) + "%00I11", {}, 404},
      {"/../../etc/passwd", {}, 404},
      {"/..%2F..%2Fetc%2Fpasswd", {}, 404},
      {"/0I-5I11", {}, 404},
      {"/htm", {}, 404},
      {Id(id, 11), {"Range: bytes=0-99999999999999999999"}, 200},
      {Id(id, 11), {"Range: bytes=-99999999999999999999"}, 200},
      {Id(empty, 11), {"Range: bytes=0-9223372036854775807"}, 206},
      {Id(empty, 11), {"Range: bytes=-9223372036854775807"}, 206},
      {Id(id, 11), {"Range: bytes=-0"}, 416},
      {Id(id, 11), {"Range: bytes=5-2"}, 416},
      {Id(id, 11), {"TimeSeekRange.dlna.org: npt=inf-"}, 406},
      {Id(id, 11), {"TimeSeekRange.dlna.org: npt=-100-"}, 406},
      {Id(id, 11), {"TimeSeekRange.dlna.org: npt=99999999999:00:00-"}, 406},
  };
  for (const auto& c : cases) {
    SReply reply = Fetch(c.target, c.headers);
    EXPECT_EQ(reply.status, c.status) << c.target << (c.headers.empty() ? "" : " " + c.headers[0]);
  }
  EXPECT_EQ(Fetch(Id(id, 11)).body.size(), 1000u);
}

// Two more definitions: one that never announces a video's size, one that
// seeks by time only.
class MediaHeadTest : public MediaRequestTest {
protected:
  std::string ExtraDevices() const override {
    std::string text;
    // quickwait: a conversion's answer starts at its first 32,000 bytes, long before the job ends.
    for (const auto& [id, advanced] : {std::pair{"trick6", "sizetrickvideo=\"6\""}, {"noseek", "seekbytes=\"0\""},
                                       {"quickwait", "waitbytes=\"32000\""}})
      text += servertest::Definition(id, advanced, std::string("<Identity useragent=\"^Family/") + id + "$\"/>");
    return text;
  }
  // A 12 s clip that the real ffmpeg converts in real time, so that its job
  // outlasts both answers even on a loaded machine; 0 without ffmpeg.
  int64_t AddClip() {
    if (!vxmtest::HaveFfmpeg()) return 0;
    EXPECT_TRUE(UseRealTimeFfmpeg());
    const std::string clip = MakeClip(12);
    EXPECT_FALSE(clip.empty());
    const int64_t id = AddVideo(0, "Clip");
    Place(id, clip, 320, 240);
    Set(id, "Duration=12000000");
    return id;
  }
};

// A HEAD announces the Content-Length of its GET, or none when the GET has
// none. Each HEAD goes first: the conversion's output does not exist yet.
TEST_F(MediaHeadTest, HeadAnnouncesTheLengthOfItsGet) {
  const int64_t file = AddSized(11, 1000, 1200000000);
  const int64_t clip = AddClip();
  // A live capture whose relay ends at the first (empty) datagram of its sender.
  const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  socklen_t size = sizeof to;
  ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ASSERT_EQ(getsockname(udp, reinterpret_cast<sockaddr*>(&to), &size), 0);
  close(udp);
  const int64_t live = AddVideo(0, "Live");
  Set(live, "Type=60,Path='127.0.0.1:" + std::to_string(ntohs(to.sin_port)) + "'");
  StartServer();
  std::atomic<bool> done{false};
  std::thread capture([&] {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (int i = 0; i < 3000 && !done; ++i) {
      sendto(fd, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(fd);
  });
  const struct {
    std::string target;
    std::vector<std::string> headers;
    std::string family;
    const char* length;  // nullptr: none
  } cases[] = {
      {Id(file, 11), {}, "generic", "1000"},
      {Id(file, 11), {"Range: bytes=5000-"}, "generic", "0"},
      {Id(file, 11), {}, "trick6", "1000"},
      {Id(file, 11), {"Range: bytes=100-"}, "trick6", "900"},
      {Id(file, 11), {"getAvailableSeekRange.dlna.org: 1"}, "noseek", "1000"},
      {Id(live, 60), {}, "generic", nullptr},
      {Id(clip, 41), {}, "quickwait", nullptr},
  };
  for (const auto& c : cases) {
    if (c.target == Id(0, 41)) continue;  // no ffmpeg
    const SReply head = Fetch(c.target, c.headers, c.family, true);
    const SReply get = Fetch(c.target, c.headers, c.family);
    const std::string name = c.target + " " + c.family + (c.headers.empty() ? "" : " " + c.headers[0]);
    EXPECT_EQ(head.status, get.status) << name;
    EXPECT_EQ(head.headers.count("content-length"), get.headers.count("content-length")) << name;
    EXPECT_EQ(head.Header("content-length"), get.Header("content-length")) << name;
    EXPECT_EQ(head.Header("transfer-encoding"), get.Header("transfer-encoding")) << name;
    EXPECT_EQ(get.Header("content-length"), c.length ? c.length : "") << name;
    EXPECT_EQ(get.headers.count("content-length"), c.length ? 1u : 0u) << name;
  }
  done = true;
  capture.join();
  // A library file that is gone: not found either way.
  std::string path;
  const int64_t gone = AddSized(11, 1000, 0, &path);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  const SReply head = Fetch(Id(gone, 11), {}, "generic", true);
  const SReply get = Fetch(Id(gone, 11));
  EXPECT_EQ(get.status, 404);
  EXPECT_EQ(head.status, 404);
  EXPECT_EQ(head.Header("content-length"), get.Header("content-length"));
}

// DLNA time seeks on real media with a definition that seeks by time: a
// transport stream is cut at the packets of the asked times, and its answer
// decodes from its first byte with headers that name exactly the bytes sent;
// an MP4 and a conversion do not offer it.
class MediaTimeSeekTest : public MediaRequestTest {
protected:
  std::string ExtraDevices() const override {
    // It plays MP4 as well as transport streams.
    std::string definition =
        servertest::Definition("seeker", "seektime=\"1\"", "<Identity useragent=\"^Family/seeker$\"/>");
    definition.insert(definition.find("<Video>") + 7,
                      "<Format id=\"mp4\" format=\"mov,mp4,m4a,3gp,3g2,mj2\" mime=\"video/mp4\" encode=\"0\">"
                      "<Codec id=\"h264|aac\"/></Format>");
    return definition;
  }
  // `path` as a five-second video item of container `container`.
  int64_t AddClipItem(const std::string& path, const std::string& container) {
    const int64_t id = AddVideo(0, container);
    Place(id, path, 320, 240);
    Set(id, "Duration=5000000");
    Exec("UPDATE FileStreams SET StreamIndex=1 WHERE Type=10 AND FileID=" + std::to_string(id));
    Exec("DELETE FROM MetadataToFiles WHERE FileID=" + std::to_string(id) +
         " AND DataID IN (SELECT ID FROM Metadata WHERE DataType=23)");
    AddMetadata(id, 23, container);
    return id;
  }
  // ffprobe's codecs of a body, read from its first byte.
  std::string Probe(const std::string& body) {
    const std::string file = Root() + "answer.bin";
    EXPECT_TRUE(vxmtest::WriteFile(file, body));
    std::string codecs = vxmtest::CommandOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                                                file + "' 2>/dev/null");
    std::replace(codecs.begin(), codecs.end(), '\n', ',');
    return codecs;
  }
};

TEST_F(MediaTimeSeekTest, AnswersDecodeAndNameTheirBytes) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string ts = MakeClip(5);
  const std::string mp4 = vxmtest::MakeWithFfmpeg({"-i", ts, "-c", "copy"}, Root(), "clip.mp4");
  ASSERT_FALSE(ts.empty() || mp4.empty());
  const int64_t transport = AddClipItem(ts, "mpegts"), film = AddClipItem(mp4, "mov,mp4,m4a,3gp,3g2,mj2");
  const int64_t size = static_cast<int64_t>(vxmtest::ReadFile(ts).size());
  StartServer();
  const struct {
    std::string target;
    std::string seek;
    std::string family;
    int status;
    double from, to;  // seconds the answer should span (206 only)
  } cases[] = {
      {Id(transport, 11), "npt=2.0-", "seeker", 206, 2.0, 5.0},
      {Id(transport, 11), "npt=1.0-3.0", "seeker", 206, 1.0, 3.0},
      {Id(transport, 11), "npt=00:00:01.000-00:00:03.000", "seeker", 206, 1.0, 3.0},
      {Id(transport, 11), "npt=9.0-", "seeker", 416, 0, 0},
      {Id(film, 11), "npt=2.0-", "seeker", 406, 0, 0},
      {Id(transport, 41), "npt=2.0-", "seeker", 406, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string what = c.target + " " + c.seek + " " + c.family;
    SReply reply = Fetch(c.target, {"TimeSeekRange.dlna.org: " + c.seek}, c.family);
    EXPECT_EQ(reply.status, c.status) << what;
    if (c.status != 206) {
      EXPECT_TRUE(reply.body.empty()) << what;
      continue;
    }
    long long first = -1, last = -1, total = -1;
    ASSERT_EQ(std::sscanf(reply.Header("content-range").c_str(), "bytes %lld-%lld/%lld", &first, &last, &total), 3)
        << what;
    EXPECT_EQ(total, size) << what;
    EXPECT_EQ(first % 188, 0) << what;
    EXPECT_EQ(static_cast<long long>(reply.body.size()), last - first + 1) << what;
    EXPECT_EQ(reply.Header("content-length"), std::to_string(reply.body.size())) << what;
    EXPECT_TRUE(reply.body == vxmtest::ReadFile(ts).substr(first, reply.body.size())) << what;
    double from = 0, to = 0, duration = 0;
    long long seekFirst = -1, seekLast = -1, seekTotal = -1;
    ASSERT_EQ(std::sscanf(reply.Header("timeseekrange.dlna.org").c_str(), "npt=%lf-%lf/%lf bytes=%lld-%lld/%lld", &from,
                          &to, &duration, &seekFirst, &seekLast, &seekTotal),
              6)
        << what << " " << reply.Header("timeseekrange.dlna.org");
    EXPECT_EQ(seekFirst, first) << what;
    EXPECT_EQ(seekLast, last) << what;
    EXPECT_EQ(seekTotal, total) << what;
    EXPECT_NEAR(from, c.from, 0.1) << what;
    EXPECT_NEAR(to, c.to, 0.1) << what;
    EXPECT_DOUBLE_EQ(duration, 5.0) << what;
    EXPECT_EQ(Probe(reply.body).rfind("h264,aac", 0), 0u) << what;
  }
  // Only the resource that answers a time seek offers it.
  const auto features = [&](int64_t id, int kind, const std::string& family) {
    return Fetch(Id(id, kind), {"getcontentFeatures.dlna.org: 1"}, family, true).Header("contentfeatures.dlna.org");
  };
  EXPECT_NE(features(transport, 11, "seeker").find("DLNA.ORG_OP=11"), std::string::npos);
  EXPECT_NE(features(film, 11, "seeker").find("DLNA.ORG_OP=01"), std::string::npos);
  EXPECT_NE(features(transport, 41, "seeker").find("DLNA.ORG_OP=01"), std::string::npos);
}

}  // namespace
