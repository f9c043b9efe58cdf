// The server program end to end, in the test namespace: one device per
// address on consecutive ports with UUIDs that survive a restart, found by
// gssdp-discover beside minidlna, a renderer (gmediarender) recorded with its
// icon, a first-run music folder browsed and served, and a clean exit on
// SIGTERM, also in the middle of a stream, a conversion and an online lookup;
// a few heap arenas after a scan and a Browse load; a scan that never maps
// libavdevice; libcurl, libcrypto and libsystemd loaded only on first use,
// FreeImage only once a picture comes; no connection of an idle server to
// itself; a scan that finishes once a full data folder has room again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <spawn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBHelper.h"
#include "core/db/DBOnlineQueueItem.h"
#include "core/info/OnlineSettings.h"
#include "core/scan/ThreadWatchMutex.h"
#include "kit/HttpClient.h"
#include "platform/Folders.h"
#include "server/GoldenFiles.h"
#include "server/MediaServerBase.h"
#include "server/ServerProcess.h"
#include "server/SoapClient.h"
#include "support/ExifFixtures.h"
#include "support/MediaFixtures.h"
#include "support/MountNamespace.h"
#include "support/NetNs.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class ServerProgramTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    if (!vxmtest::InTestNamespace())
      GTEST_SKIP() << "needs the private test network namespace";
  }
  // The description at `address`:`port`, waiting for the server up to 10 s.
  std::string Description(const std::string& address, int port) {
    CHttpClient client;
    CHttpClient::Request request;
    request.url = "http://" + address + ":" + std::to_string(port) + "/DeviceDescription.xml";
    request.localAddress = vxmtest::kAddrB;
    request.timeoutMs = 2000;
    for (int i = 0; i < 200; ++i) {
      CHttpClient::Response response;
      if (client.Send(request, response) == 0 && response.status == 200)
        return response.body;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
  static std::string Udn(const std::string& description) {
    const size_t start = description.find("<UDN>uuid:");
    return start == std::string::npos ? "" : description.substr(start + 10, 36);
  }
  // Its own ports: the other program tests may run at the same time.
  // Starts `server` (its log in server.log) on `port`: the control URL of its
  // ContentDirectory on the first address, or "" when it did not start or answer.
  std::string StartServer(servertest::CServerProcess& server, int port) {
    SetPort(port);
    if (!server.Start(Root() + "server.log")) return "";
    const std::string udn = Udn(Description(vxmtest::kAddrA, port));
    if (udn.empty()) return "";
    return "http://" + std::string(vxmtest::kAddrA) + ":" + std::to_string(port) + "/" + udn +
           "/ContentDirectory/control.xml";
  }

  // Makes a new library of the music folder `music` with the first-run program.
  static bool FirstRunMusic(const std::string& music) {
    return vxmtest::CommandOutput(std::string(VXM_FIRST_RUN_EXE) + " --music '" + music + "' && echo added")
               .find("added") != std::string::npos;
  }

  static void SetPort(int port) {
    sqlite3_exec(CDBConfig::GetDB(true, true)->Handle(),
                 ("UPDATE Config SET ServerPort=" + std::to_string(port)).c_str(), nullptr, nullptr, nullptr);
    CDBConfig::CloseDB(true);
  }
  // What the server logged from its stop request on (the servers run with the expanded log).
  std::string StopLog() const {
    std::string text;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Root() + "data/VexmiraMedia/Logs/", error)) {
      const std::string log = vxmtest::ReadFile(entry.path().string());
      const size_t stop = log.rfind("Request: 0x1,");
      if (stop != std::string::npos) text += log.substr(log.rfind('\n', stop) + 1);
    }
    return text;
  }
  // Whether the server's control point found its own device `udn` within 30 s.
  bool FoundItself(const std::string& udn) const {
    const auto found = [&] {
      std::string logs;
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(Root() + "data/VexmiraMedia/Logs/", error))
        logs += vxmtest::ReadFile(entry.path().string());
      return logs.find("Device found: ") != std::string::npos && logs.find(udn) != std::string::npos;
    };
    for (const auto start = Clock::now(); !found() && Clock::now() - start < std::chrono::seconds(30);)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return found();
  }
  void StopServer(servertest::CServerProcess& server) {
    int status = 0;
    const auto took = server.Stop(status);
    EXPECT_GE(took.count(), 0) << StopLog();
    EXPECT_LT(took, std::chrono::seconds(10)) << StopLog();
    const std::string log = vxmtest::ReadFile(server.LogPath());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << status << "\n" << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
  }
};

TEST_F(ServerProgramTest, OneDevicePerAddressFoundBesideMinidlnaAndStopsCleanly) {
  // minidlna beside ours, on the same interface.
  const std::string minidlnaConf = Root() + "minidlna.conf";
  vxmtest::WriteFile(minidlnaConf, "port=8200\nnetwork_interface=vxm0\nmedia_dir=" + Root() +
                                       "\nfriendly_name=Peer\ndb_dir=" + Root() + "minidlna\nlog_dir=" + Root() +
                                       "\nnotify_interval=5\n");
  vxmtest::CPeerProcess minidlna;
  ASSERT_TRUE(minidlna.Start({"minidlnad", "-d", "-f", minidlnaConf, "-P", Root() + "minidlna.pid"},
                             Root() + "minidlna.log"));

  servertest::CServerProcess server;
  ASSERT_TRUE(server.Start(Root() + "server.log"));
  const std::string first = Description(vxmtest::kAddrA, 53180);
  const std::string second = Description(vxmtest::kAddrB, 53181);
  ASSERT_FALSE(first.empty()) << vxmtest::ReadFile(Root() + "server.log");
  ASSERT_FALSE(second.empty());
  EXPECT_NE(Udn(first), Udn(second));

  const std::string found =
      vxmtest::CommandOutput("gssdp-discover -i vxm0 -n 4 -t urn:schemas-upnp-org:device:MediaServer:1 2>&1");
  EXPECT_NE(found.find(Udn(first)), std::string::npos) << found;
  EXPECT_NE(found.find(":8200/"), std::string::npos) << found;  // minidlna
  EXPECT_EQ(Description(vxmtest::kAddrA, 53180), first);  // ours answers as before
  StopServer(server);
  // A clean stop leaves no change-event socket or lock file behind.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(vxm::RuntimeFolder(), error))
    EXPECT_NE(entry.path().filename().string().rfind("VexmiraMediaEvents_", 0), 0u) << entry.path();

  // A restart keeps each address's UUID.
  servertest::CServerProcess again;
  ASSERT_TRUE(again.Start(Root() + "server2.log"));
  EXPECT_EQ(Udn(Description(vxmtest::kAddrA, 53180)), Udn(first));
  EXPECT_EQ(Udn(Description(vxmtest::kAddrB, 53181)), Udn(second));
  StopServer(again);
}

// A hang-up (the terminal of a console run closed, a logout) stops the server
// as SIGTERM does: exit 0, the PID file, the change-event socket and its lock gone.
TEST_F(ServerProgramTest, AHangUpStopsAConsoleRunCleanly) {
  SetPort(54740);
  servertest::CServerProcess server;
  ASSERT_TRUE(server.Start(Root() + "server.log"));
  ASSERT_FALSE(Description(vxmtest::kAddrA, 54740).empty()) << vxmtest::ReadFile(Root() + "server.log");
  const auto runtimeFiles = [] {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(vxm::RuntimeFolder(), error)) {
      const std::string name = entry.path().filename().string();
      if (name == "VexmiraMediaServer.pid" || name.rfind("VexmiraMediaEvents_", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> running = runtimeFiles();
  ASSERT_EQ(running.size(), 3u) << ::testing::PrintToString(running);  // PID file, socket, lock
  int status = 0;
  const auto took = server.Stop(status, std::chrono::seconds(15), SIGHUP);
  EXPECT_GE(took.count(), 0) << StopLog();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(runtimeFiles(), std::vector<std::string>()) << "left from " << ::testing::PrintToString(running);
}

TEST_F(ServerProgramTest, RendererIsRecordedWithItsIcon) {
  constexpr const char* kRendererUuid = "8a6f0f5e-6e3c-4d6b-9d2a-00000000bead";
  vxmtest::CPeerProcess renderer;
  ASSERT_TRUE(renderer.Start({"gmediarender", "-I", vxmtest::kVethB, "-f", "Test Renderer", "-u", kRendererUuid,
                              "--port", "49494"},
                             Root() + "renderer.log"));
  // Ready once its UPnP stack has bound (it retries for a while), so that our first search finds it.
  for (int i = 0; i < 100 && vxmtest::ReadFile(Root() + "renderer.log").find("Ready for rendering") == std::string::npos;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The renderer shares 10.254.1.2 with our second device here, and rows are
  // also found by address: a row made when it was last seen keeps them apart.
  CDBDevice seen;
  seen.IPAddress = vxmtest::kAddrB;
  seen.DeviceUUID = kRendererUuid;
  seen.DeviceFriendlyName = "Default Device";
  ASSERT_GT(CDBConfig::GetDB(true, true)->AddDevice(seen), 0);
  // Its own ports: the other program test may run at the same time.
  sqlite3_exec(CDBConfig::GetDB(true, false)->Handle(), "UPDATE Config SET ServerPort=53280", nullptr, nullptr,
               nullptr);
  CDBConfig::CloseDB(true);
  servertest::CServerProcess server;
  ASSERT_TRUE(server.Start(Root() + "server.log"));
  ASSERT_FALSE(Description(vxmtest::kAddrA, 53280).empty());
  std::unique_ptr<CDBDevice> row;
  for (int i = 0; i < 150 && !(row && row->ThumbnailID > 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    row.reset();
    CDBConfig::GetDB(true, false)->GetDeviceByUUID(kRendererUuid, row);
    CDBConfig::CloseDB(false);
  }
  ASSERT_TRUE(row) << vxmtest::ReadFile(Root() + "server.log");
  // Name and model may come from another server test on the same address
  // (rows are also found by address); the icon only from the renderer.
  EXPECT_GT(row->ThumbnailID, 0);
  StopServer(server);
}

TEST_F(ServerProgramTest, FirstRunFolderIsBrowsedAndServed) {
  const std::string music = Root() + "music/";
  mkdir(music.c_str(), 0700);
  std::string sources[2];
  for (int i = 0; i < 2; ++i) {
    sources[i] = vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(440 + 220 * i) +
                                          ":duration=1", "-metadata", "title=Tone " + std::to_string(i)},
                                         music, "tone" + std::to_string(i) + ".mp3");
    if (sources[i].empty())
      GTEST_SKIP() << "ffmpeg missing";
  }
  ASSERT_TRUE(FirstRunMusic(music));
  servertest::CServerProcess server;
  const std::string base = StartServer(server, 53380);
  ASSERT_FALSE(base.empty()) << vxmtest::ReadFile(Root() + "server.log");
  std::map<std::string, std::string> urls;
  for (const auto start = Clock::now(); urls.size() < 2 && Clock::now() - start < std::chrono::seconds(60);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    urls = servertest::ItemUrls(base, Root());
  }
  ASSERT_EQ(urls.size(), 2u) << vxmtest::ReadFile(Root() + "server.log");
  ASSERT_EQ(vxmtest::RunProgram({"curl", "-s", "--max-time", "20", "--interface", vxmtest::kAddrB, "-o",
                                 Root() + "fetched.mp3", urls["Tone 1"]}),
            0);
  EXPECT_EQ(vxmtest::ReadFile(Root() + "fetched.mp3"), vxmtest::ReadFile(sources[1]));
  StopServer(server);
}

// curl from the second address with a Host header of its own (none at all for
// "-", over HTTP/1.0); "status body".
std::string CurlWithHost(const std::string& url, const std::string& host, const std::string& folder,
                         const std::string& soapAction = "") {
  std::string command = "curl -s --max-time 20 --interface " + std::string(vxmtest::kAddrB) + " -o '" + folder +
                        "answer' -w '%{http_code}' " + (host == "-" ? "--http1.0 -H 'Host:' " : "-H 'Host: " + host + "' ");
  if (!soapAction.empty())
    command += "-H 'Content-Type: text/xml; charset=\"utf-8\"' -H 'SOAPACTION: \"" +
               std::string(CMediaServerBase::kContentDirectoryType) + "#Browse\"' --data-binary @'" + folder +
               "soap-body.xml' ";
  const std::string status = vxmtest::CommandOutput(command + "'" + url + "'");
  return status + " " + vxmtest::ReadFile(folder + "answer");
}

// A Host header that names another server (a name made to point here, a bad
// port, an IPv6 literal) is refused on every kind of request; the URLs in the
// answers to the others carry the address the request arrived on.
TEST_F(ServerProgramTest, RequestsForAnotherHostAreRefusedAndUrlsCarryTheArrivalAddress) {
  const std::string music = Root() + "music/";
  mkdir(music.c_str(), 0700);
  if (vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1"}, music, "tone.mp3").empty())
    GTEST_SKIP() << "ffmpeg missing";
  ASSERT_TRUE(FirstRunMusic(music));
  SetPort(53880);
  servertest::CServerProcess server;
  ASSERT_TRUE(server.Start(Root() + "server.log"));
  const std::string udn = Udn(Description(vxmtest::kAddrA, 53880));
  ASSERT_FALSE(udn.empty()) << vxmtest::ReadFile(Root() + "server.log");
  const std::string own = "http://" + std::string(vxmtest::kAddrA) + ":53880/";
  const std::string control = own + udn + "/ContentDirectory/control.xml";
  std::string media, folderId;  // the item's resource and its folder
  for (const auto start = Clock::now(); media.empty() && Clock::now() - start < std::chrono::seconds(60);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    servertest::WalkObjects(control, Root(), "curl/7.88.1", [&](pugi::xml_node node) {
      if (!node.child("res"))
        return false;
      media = node.child_value("res");
      folderId = node.attribute("parentID").value();
      return true;
    });
  }
  ASSERT_FALSE(media.empty()) << vxmtest::ReadFile(Root() + "server.log");
  vxmtest::WriteFile(Root() + "soap-body.xml",
                     servertest::Envelope("Browse", CMediaServerBase::kContentDirectoryType,
                                          servertest::Browse(folderId, "BrowseDirectChildren", 0, 10)));
  struct SRequest {
    const char* name;
    std::string url;
    bool soap;
  };
  const SRequest requests[] = {{"description", own + "DeviceDescription.xml", false},
                               {"browse", control, true},
                               {"media", media, false},
                               {"page", own + "html/", false}};
  for (const char* foreign : {"attacker.example:53880", "attacker.example", "10.254.1.1:-1", "10.254.1.1:80",
                              "[::1]:53880", "10.254.1.2:53880"}) {
    for (const SRequest& request : requests)
      EXPECT_EQ(CurlWithHost(request.url, foreign, Root(), request.soap ? "x" : "").substr(0, 4), "403 ")
          << request.name << " with Host " << foreign;
  }
  // This server by its address, its name, or unnamed (HTTP/1.0): answered,
  // and every URL written starts with the address the request came in on.
  char hostname[256] = {0};
  ASSERT_EQ(gethostname(hostname, sizeof hostname - 1), 0);
  for (const std::string& host : {std::string(vxmtest::kAddrA), std::string(hostname) + ":53880", std::string("-")}) {
    for (const SRequest& request : requests) {
      const std::string answer = CurlWithHost(request.url, host, Root(), request.soap ? "x" : "");
      EXPECT_EQ(answer.substr(0, 4), "200 ") << request.name << " with Host " << host;
      if (request.soap || std::string(request.name) == "page") {
        EXPECT_NE(answer.find(own), std::string::npos) << request.name << " with Host " << host << answer;
        EXPECT_EQ(answer.find(std::string("http://") + hostname), std::string::npos) << request.name;
      }
    }
  }
  StopServer(server);
}

// The text of the XPath `expression` in `xml`, as xmllint reads it.
std::string XPathText(const std::string& xml, const std::string& expression, const std::string& scratch) {
  vxmtest::WriteFile(scratch, xml);
  return vxm::Trim(
      vxmtest::CommandOutput("xmllint --xpath \"string(" + expression + ")\" '" + scratch + "' 2>/dev/null"));
}

// A song without a cover of its own shows the cover.jpg of its folder as album
// art, which a client fetches; a photo keeps its Exif date once processed.
TEST_F(ServerProgramTest, FolderCoverAndPhotoDateReachTheClient) {
  const std::string music = Root() + "music/", pictures = Root() + "pictures/";
  mkdir(music.c_str(), 0700);
  mkdir(pictures.c_str(), 0700);
  const std::string song = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-metadata", "title=Coverless"}, music, "coverless.mp3");
  const std::string plain = vxmtest::MakeJpeg(Root(), "plain.jpg");
  if (song.empty() || plain.empty() || vxmtest::MakeJpeg(music, "cover.jpg").empty())
    GTEST_SKIP() << "ffmpeg missing";
  ASSERT_TRUE(vxmtest::WriteFile(pictures + "dated.jpg",
                                 vxmtest::JpegWithExif(vxmtest::ReadFile(plain),
                                                       {{0x0132, 2, 20, std::string("2001:02:03 04:05:06\0", 20)}})));
  const std::string firstRun =
      std::string(VXM_FIRST_RUN_EXE) + " --music '" + music + "' --pictures '" + pictures + "' && echo added";
  ASSERT_NE(vxmtest::CommandOutput(firstRun).find("added"), std::string::npos);
  servertest::CServerProcess server;
  const std::string base = StartServer(server, 53580);
  ASSERT_FALSE(base.empty()) << vxmtest::ReadFile(Root() + "server.log");
  // Both processed: each shows its thumbnail as album art. Their folders' DIDL then.
  std::map<std::string, std::string> parents;
  for (const auto start = Clock::now(); parents.size() < 2 && Clock::now() - start < std::chrono::seconds(60);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    parents.clear();
    servertest::WalkObjects(base, Root(), "curl/7.88.1", [&](pugi::xml_node node) {
      const std::string title = node.child_value("dc:title");
      if ((title == "Coverless" || title == "dated") && node.child("upnp:albumArtURI"))
        parents[title] = node.attribute("parentID").value();
      return parents.size() == 2;
    });
  }
  ASSERT_EQ(parents.size(), 2u) << vxmtest::ReadFile(Root() + "server.log");
  const auto didlOf = [&](const std::string& id) {
    return servertest::Call(base, "", CMediaServerBase::kContentDirectoryType, "Browse",
                            servertest::Browse(id, "BrowseDirectChildren", 0, 100), "curl/7.88.1", Root())
        .Arg("Result");
  };
  const std::string art = XPathText(didlOf(parents["Coverless"]),
                                    "//*[local-name()='item'][*[local-name()='title']='Coverless']"
                                    "/*[local-name()='albumArtURI']",
                                    Root() + "music.xml");
  ASSERT_EQ(art.rfind("http://", 0), 0u) << art;
  ASSERT_EQ(vxmtest::RunProgram({"curl", "-s", "--max-time", "20", "--interface", vxmtest::kAddrB, "-o",
                                 Root() + "art.jpg", art}),
            0);
  EXPECT_EQ(vxm::Trim(vxmtest::CommandOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                                             Root() + "art.jpg'")),
            "mjpeg");
  const std::string date = XPathText(didlOf(parents["dated"]),
                                     "//*[local-name()='item'][*[local-name()='title']='dated']/*[local-name()='date']",
                                     Root() + "pictures.xml");
  EXPECT_EQ(date.substr(0, 10), "2001-02-03") << date;
  StopServer(server);
}

// GUPnP reads the services: in a namespace of its own (so that it meets no
// other test's device), gupnp-event-dumper introspects each service of the
// program's device from its description and subscribes to its evented
// variables; their first values arriving show each description was read.
TEST_F(ServerProgramTest, GupnpReadsEveryServiceDescription) {
  std::string repository = servertest::GoldenPath("");
  repository = repository.substr(0, repository.rfind("/tests/server/") + 1);
  const std::string script = Root() + "gupnp.sh";
  ASSERT_TRUE(vxmtest::WriteFile(
      script,
      "set -u\n"
      "'" VXM_SERVER_EXE "' foreground > '" + Root() + "gupnp-server.log' 2>&1 &\n"
      "pid=$!\n"
      "for i in $(seq 50); do\n"
      "  curl -sf -o /dev/null --max-time 1 http://10.254.1.1:53180/DeviceDescription.xml && break\n"
      "  sleep 0.2\n"
      "done\n"
      "timeout -s INT 8 gupnp-event-dumper > '" + Root() + "dumper.out' 2>&1\n"
      "kill -TERM $pid\n"
      "wait $pid\n"));
  vxmtest::CommandOutput("timeout 60 env -u VXM_IN_NETNS '" + repository + "scripts/netns-run.sh' bash '" + script +
                         "' 2>&1");
  const std::string dumped = vxmtest::ReadFile(Root() + "dumper.out");
  EXPECT_EQ(dumped.find("Failed to introspect"), std::string::npos) << dumped;
  for (const char* variable : {"|urn:upnp-org:serviceId:ContentDirectory|SystemUpdateID|0",
                               "|urn:upnp-org:serviceId:ContentDirectory|ContainerUpdateIDs|",
                               "|urn:upnp-org:serviceId:ConnectionManager|CurrentConnectionIDs|0",
                               "|urn:upnp-org:serviceId:ConnectionManager|SourceProtocolInfo|http-get:*:video/3gpp:*,"})
    EXPECT_NE(dumped.find(variable), std::string::npos) << variable << "\n" << dumped.substr(0, 2000) << "\n"
                                                        << vxmtest::ReadFile(Root() + "gupnp-server.log").substr(0, 2000);
}

// A first-run folder of music, a film and a photo shows each under its own
// media root, and the run command's status lines name the addresses, the
// stop hint and each root's folder with its count.
TEST_F(ServerProgramTest, MixedFirstRunFolderShowsEachKindUnderItsRoot) {
  const std::string mixed = Root() + "Mixed/";
  mkdir(mixed.c_str(), 0700);
  if (vxmtest::MakeMp3(mixed, "song.mp3").empty() || vxmtest::MakeMp4(mixed, "film.mp4").empty() ||
      vxmtest::MakeJpeg(mixed, "photo.jpg").empty())
    GTEST_SKIP() << "ffmpeg missing";
  ASSERT_NE(vxmtest::CommandOutput(std::string(VXM_FIRST_RUN_EXE) + " '" + mixed + "'").find("Added 3 folder(s)"),
            std::string::npos);
  std::map<std::string, int64_t> roots;  // media root title -> id
  {
    CDB* db = CDB::GetDB(true);
    ASSERT_TRUE(db && db->IsOpen());
    roots = {{"My Music", db->GetFolderIDBySubtype(3)},
             {"My Videos", db->GetFolderIDBySubtype(1)},
             {"My Photos", db->GetFolderIDBySubtype(2)}};
    CDB::CloseDB(true);
  }
  SetPort(53480);
  servertest::CServerProcess server;
  ASSERT_TRUE(server.Start(Root() + "server.log"));
  const std::string status = Root() + "status.txt";
  std::thread watcher([&] {
    std::system(("timeout 120 '" VXM_RUN_STATUS_EXE "' " + std::to_string(server.Pid()) + " > '" + status + "'")
                    .c_str());
  });
  const std::string udn = Udn(Description(vxmtest::kAddrA, 53480));
  ASSERT_FALSE(udn.empty()) << vxmtest::ReadFile(Root() + "server.log");
  const std::string base = "http://" + std::string(vxmtest::kAddrA) + ":53480/" + udn + "/ContentDirectory/control.xml";
  // The classes of the items in the root's "Mixed Folder".
  const auto classesUnder = [&](int64_t root) {
    std::vector<std::string> classes;
    const auto children = [&](const std::string& id) {
      pugi::xml_document doc;
      doc.load_string(servertest::Call(base, "", CMediaServerBase::kContentDirectoryType, "Browse",
                                       servertest::Browse(id, "BrowseDirectChildren", 0, 100), "curl/7.88.1", Root())
                          .Arg("Result")
                          .c_str());
      return doc;
    };
    pugi::xml_document top = children("0I" + std::to_string(root) + "I30");
    for (pugi::xml_node node : top.child("DIDL-Lite").children("container")) {
      if (std::string(node.child_value("dc:title")) != "Mixed Folder") continue;
      pugi::xml_document inside = children(node.attribute("id").value());
      for (pugi::xml_node item : inside.child("DIDL-Lite").children("item"))
        classes.push_back(item.child_value("upnp:class"));
    }
    return classes;
  };
  const std::map<std::string, std::string> expected = {
      {"My Music", "object.item.audioItem"}, {"My Videos", "object.item.videoItem"}, {"My Photos", "object.item.imageItem"}};
  std::map<std::string, std::vector<std::string>> found;
  for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(60);) {
    for (const auto& [title, id] : roots) found[title] = classesUnder(id);
    bool all = true;
    for (const auto& [title, classes] : found) all = all && classes.size() == 1;
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  for (const auto& [title, upnpClass] : expected) {
    ASSERT_EQ(found[title].size(), 1u) << title << "\n" << vxmtest::ReadFile(Root() + "server.log").substr(0, 3000);
    EXPECT_EQ(found[title][0].rfind(upnpClass, 0), 0u) << title << ": " << found[title][0];
  }
  // The status lines reach the counts of the three folders.
  std::string shown;
  for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(20);) {
    shown = vxmtest::ReadFile(status);
    if (shown.find("My Music/Mixed Folder (" + mixed + "): 1 file") != std::string::npos &&
        shown.find("My Videos/Mixed Folder (" + mixed + "): 1 file") != std::string::npos &&
        shown.find("My Photos/Mixed Folder (" + mixed + "): 1 file") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  StopServer(server);
  watcher.join();  // ends with the server
  shown = vxmtest::ReadFile(status);
  for (const std::string& line :
       {std::string("http://") + vxmtest::kAddrA + ":53480/DeviceDescription.xml",
        std::string("http://") + vxmtest::kAddrB + ":53481/DeviceDescription.xml", std::string("Ctrl+C stops the server."),
        "Library: My Music/Mixed Folder (" + mixed + "): 1 file", "Library: My Videos/Mixed Folder (" + mixed + "): 1 file",
        "Library: My Photos/Mixed Folder (" + mixed + "): 1 file"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
}

// The resource URL, for a client of `agent`, of the first item under the root
// whose protocolInfo names `mime`.
std::string ResourceOf(const std::string& base, const std::string& folder, const std::string& agent,
                       const std::string& mime, std::string& didl) {
  std::string url;
  servertest::WalkObjects(base, folder, agent, [&](pugi::xml_node node) {
    for (pugi::xml_node res : node.children("res"))
      if (std::string(res.attribute("protocolInfo").value()).find(mime) != std::string::npos)
        url = res.child_value();
    return !url.empty();
  }, &didl);
  return url;
}

// A loopback listener that takes connections and never answers.
class CSilentService {
public:
  CSilentService() {
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_socket, 8) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
  }
  ~CSilentService() {
    for (int fd : m_accepted) close(fd);
    if (m_socket >= 0)
      close(m_socket);
  }
  CSilentService(const CSilentService&) = delete;
  CSilentService& operator=(const CSilentService&) = delete;
  int Port() const { return m_port; }
  // Waits up to `ms` for a client and keeps its connection open; true when one came.
  bool Accept(int ms) {
    pollfd incoming{m_socket, POLLIN, 0};
    if (poll(&incoming, 1, ms) != 1)
      return false;
    const int fd = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
      m_accepted.push_back(fd);
    return fd >= 0;
  }

private:
  int m_socket = -1;
  int m_port = 0;
  std::vector<int> m_accepted;
};

// Gone, or a zombie left to a reaper that is not the server.
bool IsGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  return text.empty() || (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z');
}

std::string IntegrityOf(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    result.clear();
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] ? values[0] : "NULL";
          return 0;
        },
        &result, nullptr);
  }
  sqlite3_close_v2(db);
  return result;
}

TEST_F(ServerProgramTest, StopDuringStreamConversionAndLookupIsBoundedAndClean) {
  const std::string music = Root() + "music/";
  mkdir(music.c_str(), 0700);
  if (vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "flac"}, music,
                              "tone.flac")
          .empty())
    GTEST_SKIP() << "ffmpeg missing";
  ASSERT_TRUE(FirstRunMusic(music));
  // The server's ffmpeg: notes its pid and that of a child of its own, ignores
  // SIGTERM and writes its output slowly for ever.
  const std::string bin = Root() + "bin/";
  const std::string pids = Root() + "ffmpeg.pids";
  mkdir(bin.c_str(), 0700);
  ASSERT_TRUE(vxmtest::WriteFile(bin + "ffmpeg", "#!/bin/sh\necho $$ >> '" + pids + "'\nsleep 300 &\necho $! >> '" +
                                                     pids + "'\ntrap '' TERM\nfor a; do last=$a; done\n" +
                                                     "out=${last#file:}\nwhile :; do head -c 65536 /dev/zero >> \"$out\"\n" +
                                                     "echo 'size=64kB time=00:00:01.00 bitrate=128.0kbits/s'; sleep 0.2; done\n"));
  chmod((bin + "ffmpeg").c_str(), 0700);
  // An online lookup whose service takes the connection and never answers.
  CSilentService service;
  ASSERT_GT(service.Port(), 0);
  CDBConfig* config = CDBConfig::GetDB(true, true);
  ASSERT_TRUE(config && config->IsOpen());
  ASSERT_EQ(sqlite3_exec(config->Handle(), ("UPDATE Folders SET PathToTranscoders='" + bin + "'").c_str(), nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  ASSERT_TRUE(config->SetOnlineSetting(COnlineSettings::kTheMovieDBAddress,
                                       "http://127.0.0.1:" + std::to_string(service.Port()) + "/"));
  ASSERT_TRUE(config->SetOnlineSetting(COnlineSettings::kTheMovieDBKey, "test-key"));
  CDBConfig::CloseDB(true);
  CDBHelper* helper = CDBHelper::GetDB(true);
  ASSERT_TRUE(helper && helper->IsOpen());
  CDBOnlineQueueItem lookup;
  lookup.FileID = 1;
  lookup.FileType = 11;
  lookup.OnlineSource = ONLINE_SOURCE_MOVIE_DB;
  lookup.FileTitle = "The.Matrix.1999";
  helper->AddItemToProcessed(lookup);
  CDBHelper::CloseDB(true);
  SetPort(53680);

  servertest::CServerProcess server;
  ASSERT_TRUE(server.Start(Root() + "server.log"));
  const std::string udn = Udn(Description(vxmtest::kAddrA, 53680));
  ASSERT_FALSE(udn.empty()) << vxmtest::ReadFile(Root() + "server.log");
  EXPECT_TRUE(service.Accept(20000)) << "no lookup reached the service";
  const std::string base = "http://" + std::string(vxmtest::kAddrA) + ":53680/" + udn + "/ContentDirectory/control.xml";
  // A client that plays no FLAC: it gets the tone converted to MP3.
  const std::string agent = "Xbox/2.0.17559.0 UPnP/1.0 Xbox/2.0.17559.0";
  std::string url, didl;
  for (const auto start = Clock::now(); url.empty() && Clock::now() - start < std::chrono::seconds(60);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    didl.clear();
    url = ResourceOf(base, Root(), agent, "audio/mpeg", didl);
  }
  ASSERT_FALSE(url.empty()) << didl << vxmtest::ReadFile(Root() + "server.log");
  // The converted stream, read slowly so that it is still running at the stop.
  vxmtest::CPeerProcess client;
  ASSERT_TRUE(client.Start({"curl", "-s", "--max-time", "60", "--limit-rate", "16k", "--interface", vxmtest::kAddrB,
                            "-A", agent, "-o", Root() + "stream.mp3", url},
                           Root() + "curl.log"));
  struct stat streamed{};
  for (const auto start = Clock::now();
       (stat((Root() + "stream.mp3").c_str(), &streamed) != 0 || streamed.st_size == 0) &&
       Clock::now() - start < std::chrono::seconds(20);)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_GT(streamed.st_size, 0) << vxmtest::ReadFile(Root() + "server.log");
  std::vector<pid_t> children;
  for (const std::string& line : vxm::Split(vxmtest::ReadFile(pids), '\n'))
    if (std::atoi(line.c_str()) > 0)
      children.push_back(std::atoi(line.c_str()));
  ASSERT_GE(children.size(), 2u) << "no conversion runs";

  StopServer(server);
  for (pid_t child : children) {
    for (int i = 0; i < 50 && !IsGone(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(IsGone(child)) << child;
  }
  int databases = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DataHome())) {
    if (entry.path().extension() != ".vxm")
      continue;
    ++databases;
    EXPECT_EQ(IntegrityOf(entry.path().string()), "ok") << entry.path();
  }
  EXPECT_EQ(databases, 3);
}

// The heap arenas of a process: anonymous mappings of 64 MiB at 64 MiB
// boundaries (the part in use and its reserved rest), the C library's heaps
// beside the main one.
int HeapArenas(pid_t pid) {
  constexpr unsigned long long kHeap = 64ull << 20;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  unsigned long long start = 0, end = 0;  // the run of anonymous mappings being read
  int arenas = 0;
  for (std::string line; std::getline(maps, line);) {
    unsigned long long from = 0, to = 0, inode = 1;
    char perms[8] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %*s %*s %llu", &from, &to, perms, &inode) != 4) continue;
    const bool anonymous = inode == 0 && line.find('/') == std::string::npos && line.find('[') == std::string::npos;
    if (anonymous && from == end && end - start < kHeap) {
      end = to;
    } else {
      start = from;
      end = anonymous && from % kHeap == 0 && std::string(perms).rfind("rw", 0) == 0 ? to : from;
    }
    if (end - start == kHeap && start % kHeap == 0) ++arenas;
  }
  return arenas;
}

// Folders queued for announcement (by the manager, say) are announced when
// its change event comes: each raises the device's SystemUpdateID once, an
// id of 0 is dropped unannounced, and the queue is left empty.
TEST_F(ServerProgramTest, QueuedFolderUpdatesAreAnnouncedOnceEach) {
  const std::string music = Root() + "music/";
  mkdir(music.c_str(), 0700);
  if (vxmtest::MakeMp3(music, "song.mp3").empty()) GTEST_SKIP() << "ffmpeg missing";
  ASSERT_TRUE(FirstRunMusic(music));
  servertest::CServerProcess server;
  const std::string control = StartServer(server, 54840);
  ASSERT_FALSE(control.empty()) << vxmtest::ReadFile(Root() + "server.log");
  const auto updateId = [&] {
    return servertest::Call(control, "", CMediaServerBase::kContentDirectoryType, "GetSystemUpdateID", "", "curl",
                            Root())
        .Arg("Id");
  };
  const auto queued = [] {
    std::vector<int64_t> ids;
    CDBHelper::GetDB(true)->GetUpdateIDs(ids);
    CDBHelper::CloseDB(false);
    return ids.size();
  };
  // The scan's own announcements first.
  std::string before;
  for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(60);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (servertest::ItemUrls(control, Root()).size() == 1 && queued() == 0 && updateId() == before) break;
    before = updateId();
  }
  ASSERT_FALSE(before.empty()) << vxmtest::ReadFile(Root() + "server.log");
  {
    CDB* db = CDB::GetDB(true);
    CDBHelper* helper = CDBHelper::GetDB(true);
    for (int subtype : {1, 2, 3}) helper->AddUpdateID(db->GetFolderIDBySubtype(subtype));
    helper->AddUpdateID(0);
    CDB::CloseDB(false);
    CDBHelper::CloseDB(false);
  }
  ASSERT_EQ(queued(), 4u);
  CThreadWatchMutex::TriggerMutex(8);
  for (const auto start = Clock::now(); queued() > 0 && Clock::now() - start < std::chrono::seconds(10);)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(queued(), 0u);
  const std::string raised = std::to_string(std::atoll(before.c_str()) + 3);
  for (const auto start = Clock::now(); updateId() != raised && Clock::now() - start < std::chrono::seconds(5);)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(updateId(), raised) << before;
  StopServer(server);
}

// A scan and a Browse load from forty clients at once leave the server with
// a few heap arenas, not one for every thread that ran at the same time.
TEST_F(ServerProgramTest, ScanAndLoadShareAFewHeapArenas) {
  const std::string music = Root() + "music/";
  mkdir(music.c_str(), 0700);
  const std::string song = vxmtest::MakeMp3(Root(), "song.mp3");
  if (song.empty()) GTEST_SKIP() << "ffmpeg missing";
  for (int i = 0; i < 40; ++i) std::filesystem::copy_file(song, music + "song " + std::to_string(i) + ".mp3");
  ASSERT_TRUE(FirstRunMusic(music));
  servertest::CServerProcess server;
  const std::string base = StartServer(server, 53780);
  ASSERT_FALSE(base.empty()) << vxmtest::ReadFile(Root() + "server.log");
  std::string media, didl;
  for (const auto start = Clock::now(); media.empty() && Clock::now() - start < std::chrono::seconds(60);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    media = ResourceOf(base, Root(), "curl/7.88.1", "audio/mpeg", didl);
  }
  ASSERT_FALSE(media.empty()) << vxmtest::ReadFile(Root() + "server.log");
  const std::string load = vxmtest::CommandOutput(
      std::string("python3 ") + VXM_HOSTILE_CLIENTS + " load --media '" + media + "' --control '" + base +
      "' --client " + vxmtest::kAddrB + " --sources " + vxmtest::kClientAddresses +
      " --requests 800 --at-once 40 --seconds 60 2>&1");
  EXPECT_NE(load.find("\"answered\": "), std::string::npos) << load;
  // One a core, at least four, with the main heap (the C library's default is eight a core).
  EXPECT_LE(HeapArenas(server.Pid()), std::max(4, static_cast<int>(std::thread::hardware_concurrency())) - 1) << load;
  StopServer(server);
}

// Whether the process `pid` maps a file whose name holds `name`.
bool Maps(pid_t pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// Resident kilobytes of the process `pid` read from the files whose name
// holds `name` that no other process maps (the suite's ffmpeg runs map the
// same libraries).
long PrivateFileKb(pid_t pid, const std::string& name) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  long kb = 0;
  bool counted = false;
  for (std::string line; std::getline(smaps, line);) {
    if (line.find('-') < line.find(' ') && line.find(':') > line.find(' ')) counted = line.find(name) != std::string::npos;
    if (counted && line.rfind("Private_Clean:", 0) == 0) kb += std::atol(line.c_str() + 14);
  }
  return kb;
}

// The descriptors the process `pid` holds on files whose name ends in `suffix`.
int DescriptorsOn(pid_t pid, const std::string& suffix) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    count += target.size() >= suffix.size() && target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0;
  }
  return count;
}

// A scan probes its files with FFmpeg and never loads libavdevice (no capture
// item needs it); once it settles the FFmpeg libraries' pages leave memory and
// the database descriptors its many threads opened are closed; the files are
// served.
TEST_F(ServerProgramTest, ScanNeverMapsTheDeviceLibrary) {
  const std::string music = Root() + "music/";
  mkdir(music.c_str(), 0700);
  std::string song;
  for (int i = 0; i < 3; ++i) {
    song = vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(440 + 110 * i) +
                                    ":duration=1", "-metadata", "title=Tone " + std::to_string(i)},
                                   music, "tone" + std::to_string(i) + ".mp3");
    if (song.empty()) GTEST_SKIP() << "ffmpeg missing";
  }
  // Enough files for the scan's threads to open many connections at once.
  const std::string more = Root() + "music/more/";
  mkdir(more.c_str(), 0700);
  for (int i = 0; i < 40; ++i)
    std::filesystem::copy_file(music + "tone0.mp3", more + "copy" + std::to_string(i) + ".mp3");
  ASSERT_TRUE(FirstRunMusic(music));
  servertest::CServerProcess server;
  const std::string base = StartServer(server, 54600);
  ASSERT_FALSE(base.empty()) << vxmtest::ReadFile(Root() + "server.log");
  std::map<std::string, std::string> urls;
  bool deviceMapped = false;
  for (const auto start = Clock::now(); urls.size() < 3 && Clock::now() - start < std::chrono::seconds(60);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    deviceMapped = deviceMapped || Maps(server.Pid(), "libavdevice.so");
    urls = servertest::ItemUrls(base, Root());
  }
  ASSERT_EQ(urls.size(), 3u) << vxmtest::ReadFile(Root() + "server.log");
  EXPECT_TRUE(Maps(server.Pid(), "libavformat.so"));
  EXPECT_FALSE(deviceMapped);
  long avformatKb = 0;
  int descriptors = 0;
  // Processing (thumbnails by ffmpeg) holds connections until it ends: slow on a loaded machine.
  for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(90);) {
    avformatKb = PrivateFileKb(server.Pid(), "libavformat.so");
    descriptors = DescriptorsOn(server.Pid(), ".vxm");
    if (avformatKb < 128 && descriptors <= 12) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  std::string logs;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(Root() + "data/VexmiraMedia/Logs/", error))
    logs += vxmtest::ReadFile(entry.path().string());
  if (avformatKb >= 128 || descriptors > 12) {
    server.DumpThreads();  // what still works or holds a connection
    std::fprintf(stderr, "%s\n", logs.substr(logs.size() > 8000 ? logs.size() - 8000 : 0).c_str());
  }
  EXPECT_LT(avformatKb, 128);
  EXPECT_LE(descriptors, 12);  // two a connection: a few kept, the watchers
  EXPECT_NE(logs.find("Finished getting FFmpeg information for"), std::string::npos);
  ASSERT_EQ(vxmtest::RunProgram({"curl", "-s", "--max-time", "20", "--interface", vxmtest::kAddrB, "-o",
                                 Root() + "fetched.mp3", urls["Tone 2"]}),
            0);
  EXPECT_EQ(vxmtest::ReadFile(Root() + "fetched.mp3"), vxmtest::ReadFile(song));
  StopServer(server);
}

// The image library, and FreeImage with it, comes with the first picture: a
// server whose library holds only music starts, answers and scans without it;
// a picture put into its watched folder brings it in and is listed.
TEST_F(ServerProgramTest, TheImageLibraryLoadsWithTheFirstPicture) {
  const std::string music = Root() + "music/", pictures = Root() + "pictures/";
  mkdir(music.c_str(), 0700);
  mkdir(pictures.c_str(), 0700);
  const std::string song = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-metadata", "title=Tone"}, music, "tone.mp3");
  const std::string photo = vxmtest::MakeJpeg(Root(), "photo.jpg");
  if (song.empty() || photo.empty()) GTEST_SKIP() << "ffmpeg missing";
  ASSERT_NE(vxmtest::CommandOutput(std::string(VXM_FIRST_RUN_EXE) + " --music '" + music + "' --pictures '" +
                                   pictures + "' && echo added")
                .find("added"),
            std::string::npos);
  servertest::CServerProcess server;
  const std::string base = StartServer(server, 54780);
  ASSERT_FALSE(base.empty()) << vxmtest::ReadFile(Root() + "server.log");
  const auto waitFor = [&](const char* title) {
    for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(60);) {
      if (servertest::ItemUrls(base, Root()).count(title)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  };
  ASSERT_TRUE(waitFor("Tone")) << vxmtest::ReadFile(Root() + "server.log");
  EXPECT_FALSE(Maps(server.Pid(), "libfreeimage"));
  EXPECT_FALSE(Maps(server.Pid(), "libvxmimage"));
  ASSERT_EQ(rename(photo.c_str(), (pictures + "photo.jpg").c_str()), 0);
  EXPECT_TRUE(waitFor("photo")) << vxmtest::ReadFile(Root() + "server.log");
  EXPECT_TRUE(Maps(server.Pid(), "libfreeimage"));
  EXPECT_TRUE(Maps(server.Pid(), "libvxmimage"));
  StopServer(server);
}

// A program without its image library beside it says so once, with the
// library's path and the loader's reason, treats pictures as unreadable and
// goes on serving.
TEST_F(ServerProgramTest, WithoutTheImageLibraryPicturesAreUnreadable) {
  const std::string alone = Root() + "alone/", pictures = Root() + "pictures/";
  mkdir(alone.c_str(), 0700);
  mkdir(pictures.c_str(), 0700);
  if (vxmtest::MakeJpeg(pictures, "photo.jpg").empty()) GTEST_SKIP() << "ffmpeg missing";
  const std::string program = std::string(VXM_SERVER_EXE);
  const std::string folder = program.substr(0, program.rfind('/') + 1);
  for (const char* file : {"VexmiraMediaServer", "VexmiraDevices.vxmx"})
    std::filesystem::copy_file(folder + file, alone + file);
  ASSERT_NE(vxmtest::CommandOutput(std::string(VXM_FIRST_RUN_EXE) + " --pictures '" + pictures + "' && echo added")
                .find("added"),
            std::string::npos);
  SetPort(54800);
  servertest::CServerProcess server;
  ASSERT_TRUE(server.Start(Root() + "server.log", alone + "VexmiraMediaServer"));
  ASSERT_FALSE(Udn(Description(vxmtest::kAddrA, 54800)).empty()) << vxmtest::ReadFile(Root() + "server.log");
  const std::string line = "Unable to load the image library " + alone + "libvxmimage.so: ";
  std::string logs;
  for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(60);) {
    logs.clear();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Root() + "data/VexmiraMedia/Logs/", error))
      logs += vxmtest::ReadFile(entry.path().string());
    if (logs.find("File not added: " + pictures + "photo.jpg") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_NE(logs.find("File not added: " + pictures + "photo.jpg"), std::string::npos) << logs;
  const size_t said = logs.find(line);
  ASSERT_NE(said, std::string::npos) << logs;
  EXPECT_NE(logs.find("No such file or directory", said), std::string::npos);
  EXPECT_EQ(logs.find(line, said + 1), std::string::npos);
  EXPECT_FALSE(Maps(server.Pid(), "libfreeimage"));
  StopServer(server);
}

// The established TCP connections of process `pid` whose other end is a
// socket of the same process, each counted from both of its ends.
int ConnectionsToItself(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::set<std::string> locals;
  std::vector<std::string> remotes;
  std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, skip, inode;
    fields >> slot >> local >> remote >> state;
    for (int i = 0; i < 5; ++i) fields >> skip;
    fields >> inode;
    if (!inodes.count(inode) || state != "01") continue;
    locals.insert(local);
    remotes.push_back(remote);
  }
  return static_cast<int>(std::count_if(remotes.begin(), remotes.end(), [&](const std::string& r) { return locals.count(r) > 0; }));
}

// The server finds its own devices on the network (its control point reads
// them) but neither subscribes to their events nor keeps a connection to
// them: an idle server holds no connection to itself.
TEST_F(ServerProgramTest, FindsItselfWithoutHoldingAConnectionToItself) {
  SetPort(54640);
  servertest::CServerProcess server;
  ASSERT_TRUE(server.Start(Root() + "server.log"));
  const std::string udn = Udn(Description(vxmtest::kAddrA, 54640));
  ASSERT_FALSE(udn.empty()) << vxmtest::ReadFile(Root() + "server.log");
  ASSERT_TRUE(FoundItself(udn)) << vxmtest::ReadFile(Root() + "server.log");
  // Subscriptions and their first events would have been made by now.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(ConnectionsToItself(server.Pid()), 0);
  StopServer(server);
}

// The dynamic loader's record of the libraries a run of the server loaded
// (LD_DEBUG=files), split where it hands over to the program.
struct SLoaderRecord {
  std::string atStart, later;
};
SLoaderRecord LoaderRecord(const std::string& prefix, pid_t pid) {
  const std::string text = vxmtest::ReadFile(prefix + "." + std::to_string(pid));
  const size_t handOver = text.find("transferring control:");
  if (handOver == std::string::npos) return {text, ""};
  return {text.substr(0, handOver), text.substr(handOver)};
}

// libcurl, libcrypto and libsystemd come with their first use, not with the
// program: the control point's first read of a description (its own) loads
// libcurl, and with nothing streamed libsystemd stays out.
TEST_F(ServerProgramTest, LoadsCurlCryptoAndSystemdOnlyWhenFirstNeeded) {
  SetPort(54670);
  const std::string record = Root() + "loader";
  setenv("LD_DEBUG", "files", 1);
  setenv("LD_DEBUG_OUTPUT", record.c_str(), 1);
  servertest::CServerProcess server;
  const bool started = server.Start(Root() + "server.log");
  unsetenv("LD_DEBUG");
  unsetenv("LD_DEBUG_OUTPUT");
  ASSERT_TRUE(started);
  const std::string udn = Udn(Description(vxmtest::kAddrA, 54670));
  ASSERT_FALSE(udn.empty()) << vxmtest::ReadFile(Root() + "server.log");
  ASSERT_TRUE(FoundItself(udn)) << vxmtest::ReadFile(Root() + "server.log");
  EXPECT_TRUE(Maps(server.Pid(), "libcurl.so.4"));
  EXPECT_FALSE(Maps(server.Pid(), "libsystemd.so"));
  const pid_t pid = server.Pid();
  StopServer(server);
  const SLoaderRecord loaded = LoaderRecord(record, pid);
  ASSERT_FALSE(loaded.later.empty()) << loaded.atStart.substr(0, 4000);
  for (const char* library : {"libcurl.so", "libcrypto.so", "libsystemd.so"})
    EXPECT_EQ(loaded.atStart.find(library), std::string::npos) << library;
  EXPECT_NE(loaded.later.find("file=libcurl.so.4 [0];  dynamically loaded by"), std::string::npos);
}

}  // namespace

namespace {

// One number from the database file at `path` (-1 when it cannot be read).
int64_t Number(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  int64_t value = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  return value;
}


}  // namespace

// The data folder fills up during a scan: once it has room again the scan
// goes on without a restart, nothing stored is lost and every database stays sound.
TEST_F(ServerProgramTest, ScanFinishesOnceAFullDataFolderHasRoomAgain) {
  constexpr int kFiles = 300;
  const std::string music = Root() + "music/";
  mkdir(music.c_str(), 0700);
  const std::string song = vxmtest::MakeMp3(Root(), "song.mp3");
  if (song.empty()) GTEST_SKIP() << "ffmpeg missing";
  for (int i = 0; i < kFiles; ++i) std::filesystem::copy_file(song, music + "song " + std::to_string(i) + ".mp3");
  ASSERT_TRUE(FirstRunMusic(music));
  SetPort(54580);
  const std::string data = DataHome() + "VexmiraMedia";
  const std::string seed = Root() + "seed";
  std::filesystem::rename(data, seed);
  std::filesystem::create_directories(data);
  const std::string mainDb = data + "/" + CDB::kFileName;
  const auto files = [&] { return Number(mainDb, "SELECT COUNT(*) FROM Files"); };
  bool mounted = false;
  const std::string refused = vxmtest::InMountNamespace([&] {
    uintmax_t used = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(seed))
      if (entry.is_regular_file()) used += entry.file_size();
    const std::string small = "size=" + std::to_string(used / 1024 + 3072) + "k";
    if (mount("tmpfs", data.c_str(), "tmpfs", 0, small.c_str()) != 0) return;
    mounted = true;
    ASSERT_EQ(vxmtest::RunProgram({"cp", "-a", seed + "/.", data + "/"}), 0);
    servertest::CServerProcess server;
    ASSERT_TRUE(server.Start(Root() + "server.log"));
    // Full: once begun, the count stops short of every file for a few seconds.
    int64_t stalled = -1;
    auto since = Clock::now();
    for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(120);) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const int64_t now = files();
      if (now != stalled || now <= 0) since = Clock::now();
      stalled = now;
      if (now >= kFiles || Clock::now() - since > std::chrono::seconds(4)) break;
    }
    EXPECT_GT(stalled, 0);
    ASSERT_LT(stalled, kFiles) << "the data folder did not fill up";
    ASSERT_EQ(mount("tmpfs", data.c_str(), "tmpfs", MS_REMOUNT, "size=64m"), 0);
    const auto grown = Clock::now();
    int64_t count = stalled;
    while (count < kFiles && Clock::now() - grown < std::chrono::seconds(90)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      count = std::max(count, files());
    }
    EXPECT_EQ(count, kFiles) << vxmtest::ReadFile(Root() + "server.log");
    std::printf("full at %lld files; all %lld in the library %lld s after the disk grew\n",
                static_cast<long long>(stalled), static_cast<long long>(count),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - grown).count()));
    StopServer(server);
    EXPECT_EQ(files(), kFiles);
    EXPECT_EQ(Number(mainDb, "SELECT COUNT(DISTINCT Path) FROM Files"), kFiles);
    for (const char* name : {CDB::kFileName, CDBHelper::kFileName, CDBConfig::kFileName})
      EXPECT_EQ(IntegrityOf(data + "/" + name), "ok") << name;
    umount2(data.c_str(), MNT_DETACH);
  });
  if (!refused.empty()) GTEST_SKIP() << refused;
  if (!mounted) GTEST_SKIP() << "tmpfs cannot be mounted here";
}
