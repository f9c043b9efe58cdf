// The server program's first scan of a new library while one client fetches
// photos and album art every half second (each picture served counts a play)
// and another browses "All Music Files" and "Artist / Album": every Browse
// answers within a second, the dynamic views fill, and SIGTERM ends the
// program within 5 s. Run VXM_SCAN_LOAD_RUNS times (20 by default), each on
// a new library of the same files.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "kit/HttpClient.h"
#include "server/MediaServerBase.h"
#include "server/ServerProcess.h"
#include "server/SoapClient.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kArtists = 6;
constexpr int kAlbums = 2;
constexpr int kTracks = 16;  // per album
// 6 x 2 x 16 = 192, the total that "All Music Files" must reach.
constexpr int kSongs = kArtists * kAlbums * kTracks;
constexpr int kPhotos = 40;
constexpr int kPort = 54680;

// The result of one Browse. The defaults mean "no answer": status 0 and a total of -1, which can't
// be confused with an empty container's 0. The document owns the nodes read from it, so a node is
// good only until the same SBrowsed is filled again.
struct SBrowsed {
  int status = 0;
  Clock::duration took{};
  int total = -1;
  pugi::xml_document didl;
};

// One SOAP Browse of the children of `id` over the caller's own connection.
void BrowseChildren(CHttpClient& http, const std::string& control, const std::string& id, int start, int count,
                    SBrowsed& out) {
  CHttpClient::Request request;
  request.method = "POST";
  request.url = control;
  request.localAddress = vxmtest::kAddrB;
  // Far above the one second that is allowed, so a slow answer is measured and reported rather
  // than cut off.
  request.timeoutMs = 20000;
  request.headers.Set("Content-Type", "text/xml; charset=\"utf-8\"");
  request.headers.Set("SOAPACTION", std::string("\"") + CMediaServerBase::kContentDirectoryType + "#Browse\"");
  request.body = servertest::Envelope("Browse", CMediaServerBase::kContentDirectoryType,
                                      servertest::Browse(id, "BrowseDirectChildren", start, count));
  CHttpClient::Response response;
  // Only the exchange itself is timed; building the request and parsing the answer stay outside.
  const auto begin = Clock::now();
  const int rc = http.Send(request, response);
  out.took = Clock::now() - begin;
  // A request that got no answer is given status 0, which the callers count as a failure like any
  // status other than 200.
  out.status = rc == 0 ? response.status : 0;
  servertest::SSoapAnswer answer;
  answer.body = response.body;
  const std::string total = answer.Arg("TotalMatches");
  out.total = total.empty() ? -1 : std::atoi(total.c_str());
  // The Result argument is itself an XML document carried as text, so it is parsed a second time.
  // When it is missing, the document stays empty and the callers' loops over it do nothing.
  out.didl.load_string(answer.Arg("Result").c_str());
}

// The id of the child container of `parent` titled `title` ("" when none).
std::string ChildId(CHttpClient& http, const std::string& control, const std::string& parent, const std::string& title) {
  SBrowsed browsed;
  // Only the first 100 children are looked at, which is enough for the fixed views this is used
  // for.
  BrowseChildren(http, control, parent, 0, 100, browsed);
  for (pugi::xml_node node : browsed.didl.child("DIDL-Lite").children("container"))
    if (title == node.child_value("dc:title")) return node.attribute("id").value();
  return "";
}

// A GET of `url` from the second address, its body dropped.
int Fetch(CHttpClient& http, const std::string& url) {
  CHttpClient::Request request;
  request.url = url;
  request.localAddress = vxmtest::kAddrB;
  request.timeoutMs = 20000;
  CHttpClient::Response response;
  // The callback takes each piece of the body and returns true to go on, so the pictures aren't
  // gathered in memory. A failed request gives 0, never a valid HTTP status.
  return http.Send(request, response, [](const char*, size_t) { return true; }) == 0 ? response.status : 0;
}

// Keeps the source files in one place and gives each run its own data folder. Only the folder is
// renewed between runs; the music and photos are made once.
class ScanUnderLoadTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    if (!vxmtest::InTestNamespace()) GTEST_SKIP() << "needs the private test network namespace";
    m_music = Root() + "music/";
    m_photos = Root() + "photos/";
  }
  void TearDown() override {
    // NewLibrary points this variable at the folder of a run. It is put back, and the cached state
    // reset, before the base class cleans up.
    setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
    CDBFuncs::ResetForTest();
    CTestEnv::TearDown();
  }

  // Artist N/Album M/NN Song.mp3 with their tags, a cover beside each album,
  // and the photos: copies of one tone and one picture.
  bool MakeLibrary() {
    const std::string tone = vxmtest::MakeMp3(Root(), "tone.mp3");
    const std::string picture = vxmtest::MakeJpeg(Root(), "picture.jpg");
    // Both originals are needed, and everything else is copied from them. On false the test skips.
    if (tone.empty() || picture.empty()) return false;
    for (int a = 1; a <= kArtists; ++a) {
      for (int b = 1; b <= kAlbums; ++b) {
        const std::string album = "Album " + std::to_string(a) + "." + std::to_string(b);
        const std::string folder = m_music + "Artist " + std::to_string(a) + "/" + album + "/";
        fs::create_directories(folder);
        fs::copy_file(picture, folder + "cover.jpg");
        for (int t = 1; t <= kTracks; ++t) {
          const std::string path = folder + std::to_string(t) + " Song.mp3";
          fs::copy_file(tone, path);
          // Opens the copy and not the original tone, so each song gets its own artist, album,
          // title and track. The views under test are built from these values.
          TagLib::MPEG::File file(path.c_str());
          TagLib::Tag* tag = file.tag();
          if (!tag) return false;
          tag->setArtist("Artist " + std::to_string(a));
          tag->setAlbum(album);
          tag->setTitle("Song " + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(t));
          tag->setTrack(t);
          // An unsaved tag would leave the expected counts out of reach, and the run would then
          // wait its full two minutes for them.
          if (!file.save()) return false;
        }
      }
    }
    fs::create_directories(m_photos);
    for (int p = 1; p <= kPhotos; ++p) fs::copy_file(picture, m_photos + "photo " + std::to_string(p) + ".jpg");
    return true;
  }

  // A new library of the files in its own data folder, on the test's port.
  bool NewLibrary(const std::string& data) {
    fs::create_directories(data);
    // Child processes inherit the variable, so the first-run program here and the server later
    // both work in this folder. This process is reset after the change so that it opens the new
    // database as well.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    CDBFuncs::ResetForTest();
    // Only the output is at hand, not the exit status. The shell prints "added" only if the
    // program succeeded, and its absence is taken as failure. The quotes keep a blank in a path
    // from splitting it.
    const std::string added = vxmtest::CommandOutput(std::string(VXM_FIRST_RUN_EXE) + " --music '" + m_music +
                                                     "' --pictures '" + m_photos + "' && echo added");
    if (added.find("added") == std::string::npos) return false;
    CDBConfig* config = CDBConfig::GetDB(true, true);
    // The port is written straight into the configuration before the server starts, so that its
    // address is known to the clients in advance.
    const bool ported = config && config->IsOpen() &&
                        sqlite3_exec(config->Handle(), ("UPDATE Config SET ServerPort=" + std::to_string(kPort)).c_str(),
                                     nullptr, nullptr, nullptr) == SQLITE_OK;
    CDBFuncs::ResetForTest();
    return ported;
  }

  // The UDN of the first device, waiting up to 20 s for the server to answer.
  static std::string WaitForUdn() {
    CHttpClient http;
    CHttpClient::Request request;
    request.url = "http://" + std::string(vxmtest::kAddrA) + ":" + std::to_string(kPort) + "/DeviceDescription.xml";
    request.localAddress = vxmtest::kAddrB;
    request.timeoutMs = 2000;
    // 400 pauses of 50 ms make the 20 s; time spent in the requests themselves comes on top.
    for (int i = 0; i < 400; ++i) {
      CHttpClient::Response response;
      if (http.Send(request, response) == 0 && response.status == 200) {
        const size_t start = response.body.find("<UDN>uuid:");
        // "<UDN>uuid:" is 10 characters long, and the UUID behind it has 36.
        if (start != std::string::npos) return response.body.substr(start + 10, 36);
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    return "";
  }

  // Returns nothing because the ASSERT macros require that. A failed one only leaves this method,
  // so the caller has to look at HasFailure before the next run.
  void RunOnce(int run);

  std::string m_music, m_photos;
};

// The pictures' (or album arts') URLs listed under `id` (a page of 50 from `start`).
void PictureUrls(CHttpClient& http, const std::string& control, const std::string& id, int start, bool art,
                 std::vector<std::string>& urls) {
  // Fewer than 50 URLs are normal: the scan may not have filed the items yet, the page may reach
  // past the end, and items without a URL are left out. Those found are appended to the caller's
  // list.
  SBrowsed browsed;
  BrowseChildren(http, control, id, start, 50, browsed);
  for (pugi::xml_node item : browsed.didl.child("DIDL-Lite").children("item")) {
    const std::string url = art ? item.child_value("upnp:albumArtURI") : item.child_value("res");
    if (!url.empty()) urls.push_back(url);
  }
}

// What the server wrote into the logs folder of the data folder `data`.
std::string ServerLog(const std::string& data) {
  std::string text;
  std::error_code error;
  // With the error code given, a folder that doesn't exist ends the loop at once instead of
  // throwing, and the text is empty.
  for (const auto& entry : fs::directory_iterator(data + "VexmiraMedia/Logs/", error))
    text += vxmtest::ReadFile(entry.path().string());
  return text;
}

void ScanUnderLoadTest::RunOnce(int run) {
  const std::string data = Root() + "run" + std::to_string(run) + "/";
  ASSERT_TRUE(NewLibrary(data));
  const std::string log = Root() + "server" + std::to_string(run) + ".log";
  servertest::CServerProcess server;
  ASSERT_TRUE(server.Start(log));
  const std::string udn = WaitForUdn();
  ASSERT_FALSE(udn.empty()) << vxmtest::ReadFile(log) << ServerLog(data);
  const std::string control =
      "http://" + std::string(vxmtest::kAddrA) + ":" + std::to_string(kPort) + "/" + udn + "/ContentDirectory/control.xml";
  // These IDs are looked up once, before the load starts, and then used by both clients.
  std::string allMusic, byArtist, allPhotos;
  {
    CHttpClient http;
    const std::string music = ChildId(http, control, "0", "My Music");
    const std::string photos = ChildId(http, control, "0", "My Photos");
    allMusic = ChildId(http, control, music, "All Music Files");
    byArtist = ChildId(http, control, music, "Artist / Album");
    allPhotos = ChildId(http, control, photos, "All Photo Files");
  }
  ASSERT_FALSE(allMusic.empty() || byArtist.empty() || allPhotos.empty()) << ServerLog(data);

  // These are shared with the fetching thread, hence atomic. The main thread sets done and reads
  // the counters after the join.
  std::atomic<bool> done{false};
  std::atomic<int> photos{0}, arts{0}, fetchFailures{0};
  std::thread fetcher([&] {
    CHttpClient http;
    // The limit of 400 rounds of half a second is 200 s, more than the 120 s the browsing may
    // last. Normally done ends the loop.
    for (int tick = 0; !done && tick < 400; ++tick) {
      const auto next = Clock::now() + milliseconds(500);
      for (const bool art : {false, true}) {
        std::vector<std::string> urls;
        // The page's start moves by 7 each round and wraps at the number of items. In round 3 the
        // photos start at 21, so at most 19 of the 40 are listed.
        PictureUrls(http, control, art ? allMusic : allPhotos, (tick * 7) % (art ? kSongs : kPhotos), art, urls);
        // At most four pictures per round and kind. With 19 URLs in round 3, indexes 3, 8, 13 and
        // 18 are fetched. An empty list skips the loop, so the modulo is never taken by zero. An
        // answer other than 200 counts as a failure, the rest by kind.
        for (size_t i = 0; i < urls.size() && i < 4 && !done; ++i)
          (Fetch(http, urls[(i * 5 + tick) % urls.size()]) != 200 ? fetchFailures : art ? arts : photos)++;
      }
      // Waits for a set time rather than for a set length, so slow fetches don't stretch the
      // rhythm. A round that took over half a second is followed at once by the next.
      std::this_thread::sleep_until(next);
    }
  });
  CHttpClient http;
  Clock::duration slowest{};
  std::string slowestWhat;
  int browses = 0, failures = 0, songs = -1, artists = -1, albums = -1, tracks = -1;
  // Every Browse of the main client goes through here, so none escapes the count of failures or
  // the slowest time. The slowest also keeps its container and start for the message.
  const auto browse = [&](const std::string& id, int start, int count, SBrowsed& out) {
    BrowseChildren(http, control, id, start, count, out);
    ++browses;
    if (out.status != 200 || out.total < 0) ++failures;
    if (out.took > slowest) {
      slowest = out.took;
      slowestWhat = id + " from " + std::to_string(start);
    }
  };
  const auto start = Clock::now();
  // Once set, this stays set, even if a later pass reads other counts. The loop then goes on only
  // until 2.5 s have passed; without it, the loop gives up after 120 s.
  bool filled = false;
  double fillSeconds = -1;
  // Until the views are filled, and past the first streaming pass (2 s after the start) that counts plays.
  while ((!filled || Clock::now() - start < milliseconds(2500)) && Clock::now() - start < std::chrono::seconds(120)) {
    SBrowsed page;
    // The start wanders through the list: two browses per pass move it by 22 and four by 44,
    // wrapping at 192. The pages asked for therefore differ while the scan goes on.
    browse(allMusic, (browses * 11) % kSongs, 20, page);
    songs = page.total;
    browse(byArtist, 0, 50, page);
    artists = page.total;
    // The last artist's last album: filed once its songs' criteria are done.
    pugi::xml_node last = page.didl.child("DIDL-Lite").last_child();
    // Reset on each pass, so that the failure message tells what the last pass saw and not an
    // older count.
    albums = tracks = -1;
    // The view is followed down only when all six artists are there; before that, its last entry
    // may not be the last artist. A separate SBrowsed is used for each level because the node
    // above still belongs to its own document.
    if (artists == kArtists && last) {
      SBrowsed artist;
      browse(last.attribute("id").value(), 0, 50, artist);
      albums = artist.total;
      pugi::xml_node album = artist.didl.child("DIDL-Lite").last_child();
      if (albums == kAlbums && album) {
        SBrowsed songsOfAlbum;
        browse(album.attribute("id").value(), 0, 50, songsOfAlbum);
        tracks = songsOfAlbum.total;
      }
    }
    // All four counts must be right in the same pass: 192 songs, 6 artists, 2 albums and 16
    // tracks.
    if (!filled && songs == kSongs && artists == kArtists && albums == kAlbums && tracks == kTracks) {
      filled = true;
      fillSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::this_thread::sleep_for(milliseconds(100));
  }
  // The fetcher is finished before the server is told to stop. The other way round, its last
  // requests would meet a server that is going away and be counted as failures.
  done = true;
  fetcher.join();
  int status = 0;
  const auto took = server.Stop(status);
  // Read only after the server has ended, so that what it wrote while stopping is included.
  const std::string text = vxmtest::ReadFile(log) + ServerLog(data);
  const std::string tail = text.substr(text.size() > 8000 ? text.size() - 8000 : 0);
  std::printf("run %d: filled in %.1f s, %d browses (slowest %.0f ms: %s), %d photos and %d album arts fetched, "
              "stopped in %lld ms\n",
              run, fillSeconds, browses,
              std::chrono::duration<double, std::milli>(slowest).count(), slowestWhat.c_str(), photos.load(),
              arts.load(), static_cast<long long>(took.count()));
  EXPECT_TRUE(filled) << "songs " << songs << ", artists " << artists << ", albums " << albums << ", tracks "
                      << tracks << "\n" << tail;
  EXPECT_EQ(failures, 0);
  EXPECT_LT(slowest, std::chrono::seconds(1)) << slowestWhat;
  EXPECT_GT(photos, 0);
  EXPECT_EQ(fetchFailures, 0);
  // A negative time means that the server had to be killed. It needs its own check, because it
  // would pass the upper limit that follows.
  EXPECT_GE(took.count(), 0) << "killed after 15 s\n" << tail;
  EXPECT_LT(took, std::chrono::seconds(5)) << tail;
  // A sanitizer's report from its start, else the tail of what the server wrote.
  const std::string errors = vxmtest::ReadFile(log);
  const size_t report = errors.find("==ERROR: ");
  // A report is shown from its beginning, where the cause stands; the output after it could push
  // that out of a plain tail. Without a report, the last 8000 characters are used.
  const size_t from = report != std::string::npos ? report : errors.size() > 8000 ? errors.size() - 8000 : 0;
  // The program must end by itself with code 0. An end by signal fails the first half, even if it
  // came quickly.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << errors.substr(from, 30000);
  // The plays of the pictures served were counted.
  sqlite3* db = nullptr;
  // Opened after the server has ended, and for reading only, so the check can't change what it
  // looks at.
  ASSERT_EQ(sqlite3_open_v2((data + "VexmiraMedia/" + CDB::kFileName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // Stays -1 if the query can't be run. A table without rows gives a NULL sum, which reads as 0.
  // Either way the final check fails, as it should.
  int64_t plays = -1;
  if (sqlite3_prepare_v2(db, "SELECT SUM(PlayCount) FROM Files", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    plays = sqlite3_column_int64(st, 0);
  // Does nothing on a null statement, so a failed prepare needs no branch of its own. The
  // statement is released before its connection.
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  EXPECT_GT(plays, 0) << tail;
}

TEST_F(ScanUnderLoadTest, BrowsesAnswerAndViewsFillWhilePicturesAreFetchedAndStopIsQuick) {
  if (!MakeLibrary()) GTEST_SKIP() << "ffmpeg missing";
  const char* runs = std::getenv("VXM_SCAN_LOAD_RUNS");
  // A value that is missing, not a number, zero or negative falls back to 20 runs.
  const int count = runs && std::atoi(runs) > 0 ? std::atoi(runs) : 20;
  // Stops after the first run with a failure, so that its messages aren't buried under those of
  // later runs.
  for (int run = 1; run <= count && !HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    RunOnce(run);
  }
}

}  // namespace
