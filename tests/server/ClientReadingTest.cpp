// What real clients read from the server program on the run command's first
// run of a small made library, in the test namespace: GUPnP-AV's DIDL-Lite
// reader takes every container of the library folder's tree under each media
// root (none empty, none of another kind); songs carry their tag's date and
// dates search by day; the Server header names this system; a Sony set gets
// one resource for a PAL file; ffprobe of each converted URL shows what its
// resource announced, before and after the first conversion; and byte ranges
// on a conversion and a library file as HTTP defines them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "core/db/DBConfig.h"
#include "server/ServerProcess.h"
#include "support/ExifFixtures.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/TestEnv.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kBravia = "X-AV-Client-Info: av=5.0; cn=\"Sony Corporation\"; mn=\"BRAVIA KDL-40EX503\"; mv=\"1.7\";";
constexpr const char* kPs3 =
    "X-AV-Client-Info: av=5.0; cn=\"Sony Computer Entertainment Inc.\"; mn=\"PLAYSTATION 3\"; mv=\"1.0\";";

// One container as the walk met it: its path of titles and its DIDL page.
struct SContainer {
  std::string id, path, didl;
  int childCount = -1;
};

class ClientReadingTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    if (!vxmtest::InTestNamespace()) GTEST_SKIP() << "needs the private test network namespace";
    if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  }
  void TearDown() override {
    if (m_server.Pid() > 0) {
      int status = 0;
      EXPECT_GE(m_server.Stop(status).count(), 0);
    }
    CTestEnv::TearDown();
  }

  // The library folder, its files made by ffmpeg.
  void Make(const std::vector<std::pair<std::string, std::vector<std::string>>>& files) {
    m_library = Root() + "lib/";
    for (const auto& [name, options] : files) {
      const fs::path path(m_library + name);
      fs::create_directories(path.parent_path());
      ASSERT_FALSE(
          vxmtest::MakeWithFfmpeg(options, path.parent_path().string() + "/", path.filename().string()).empty())
          << name;
    }
  }
  // The first-run program adds the library folder; the server answers on `port`.
  void Serve(int port) {
    ASSERT_NE(vxmtest::CommandOutput(std::string(VXM_FIRST_RUN_EXE) + " '" + m_library + "'").find("Added"),
              std::string::npos);
    sqlite3_exec(CDBConfig::GetDB(true, true)->Handle(), ("UPDATE Config SET ServerPort=" + std::to_string(port)).c_str(),
                 nullptr, nullptr, nullptr);
    CDBConfig::CloseDB(true);
    ASSERT_TRUE(m_server.Start(Root() + "server.log"));
    m_host = "http://" + std::string(vxmtest::kAddrA) + ":" + std::to_string(port);
    std::string description;
    for (int i = 0; i < 200 && description.find("<UDN>") == std::string::npos; ++i) {
      description = Curl(m_host + "/DeviceDescription.xml", {}, "body");
      if (description.find("<UDN>") == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const size_t udn = description.find("<UDN>uuid:");
    ASSERT_NE(udn, std::string::npos) << vxmtest::ReadFile(Root() + "server.log");
    m_control = m_host + "/" + description.substr(udn + 10, 36) + "/ContentDirectory/control.xml";
  }

  // curl from the second address; `what` "body", "headers" or "code".
  std::string Curl(const std::string& url, const std::vector<std::string>& headers, const std::string& what,
                   const std::string& data = "") {
    std::string command = "curl -s --max-time 60 --interface " + std::string(vxmtest::kAddrB) + " -D '" + Root() +
                          "h.txt' -o '" + Root() + "b.bin' -w '%{http_code}'";
    for (const std::string& header : headers) command += " -H '" + header + "'";
    if (!data.empty()) command += " --data-binary @'" + data + "'";
    const std::string code = vxmtest::CommandOutput(command + " '" + url + "'");
    if (what == "code") return code;
    return vxmtest::ReadFile(Root() + (what == "headers" ? "h.txt" : "b.bin"));
  }
  // A ContentDirectory action's Result (DIDL-Lite text).
  std::string Didl(const std::string& action, const std::string& args, std::vector<std::string> headers) {
    vxmtest::WriteFile(Root() + "soap.xml",
                       "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                       "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" + action +
                           " xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">" + args + "</u:" + action +
                           "></s:Body></s:Envelope>");
    headers.push_back("Content-Type: text/xml; charset=\"utf-8\"");
    headers.push_back("SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#" + action + "\"");
    pugi::xml_document answer;
    answer.load_string(Curl(m_control, headers, "body", Root() + "soap.xml").c_str());
    pugi::xpath_node result = answer.select_node("//*[local-name()='Result']");
    return result ? result.node().child_value() : "";
  }
  std::string Children(const std::string& id, const std::vector<std::string>& headers = {}) {
    return Didl("Browse",
                "<ObjectID>" + id + "</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
                "<StartingIndex>0</StartingIndex><RequestedCount>200</RequestedCount><SortCriteria></SortCriteria>",
                headers);
  }
  // Every container from the root down (at most 400), with its page.
  std::vector<SContainer> Walk(const std::vector<std::string>& headers = {}) {
    std::vector<SContainer> found;
    std::vector<SContainer> todo{{"0", "", "", -1}};
    while (!todo.empty() && found.size() < 400) {
      SContainer next = todo.back();
      todo.pop_back();
      next.didl = Children(next.id, headers);
      pugi::xml_document doc;
      doc.load_string(next.didl.c_str());
      for (pugi::xml_node c : doc.child("DIDL-Lite").children("container"))
        todo.push_back({c.attribute("id").value(), next.path + "/" + c.child_value("dc:title"), "",
                        c.attribute("childCount").as_int(-1)});
      found.push_back(std::move(next));
    }
    return found;
  }
  // The resource of the first item titled `title` whose protocolInfo holds `mime` (null node when none).
  static pugi::xml_node FindResource(pugi::xml_document& doc, const std::vector<SContainer>& walk,
                                     const std::string& path, const std::string& title) {
    for (const SContainer& c : walk) {
      if (c.path != path) continue;
      doc.load_string(c.didl.c_str());
      for (pugi::xml_node item : doc.child("DIDL-Lite").children("item"))
        if (title == item.child_value("dc:title")) return item;
    }
    return {};
  }
  // GUPnP-AV's reading of a page: "" when it takes it, else its complaint.
  std::string GupnpRefusal(const std::string& didl) {
    const std::string file = Root() + "page.xml";
    vxmtest::WriteFile(file, didl);
    const std::string out = vxmtest::CommandOutput("'" VXM_DIDL_CHECK_EXE "' '" + file + "' 2>&1 >/dev/null; echo rc=$?");
    return out.find("rc=0") != std::string::npos ? "" : out;
  }
  // ffprobe's value of `entry` (stream or format field) for the file.
  static std::map<std::string, std::string> Probe(const std::string& path, const std::string& stream) {
    std::map<std::string, std::string> values;
    const std::string out = vxmtest::CommandOutput(
        "ffprobe -v error -select_streams " + stream +
        " -show_entries stream=width,height,sample_rate,channels,bits_per_sample:format=size,bit_rate -of "
        "default=noprint_wrappers=1 '" + path + "'");
    size_t start = 0;
    while (start < out.size()) {
      const size_t end = out.find('\n', start);
      const std::string line = out.substr(start, end - start);
      if (const size_t eq = line.find('='); eq != std::string::npos && !values.count(line.substr(0, eq)))
        values[line.substr(0, eq)] = line.substr(eq + 1);
      start = end == std::string::npos ? out.size() : end + 1;
    }
    return values;
  }

  servertest::CServerProcess m_server;
  std::string m_library, m_host, m_control;
};

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
  return out;
}

std::vector<std::string> Tone(const std::string& tags, int seconds = 2) {
  std::vector<std::string> options{"-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds)};
  if (!tags.empty()) {
    options.push_back("-metadata");
    options.push_back(tags);
  }
  options.insert(options.end(), {"-id3v2_version", "3"});
  return options;
}

TEST_F(ClientReadingTest, FirstRunTreeDatesSearchAndServerHeader) {
#ifndef VXM_DIDL_CHECK_EXE
  GTEST_SKIP() << "GUPnP-AV (libgupnp-av-1.0-dev) missing";
#else
  ASSERT_NO_FATAL_FAILURE(Make({
      {"Music/Artist 01/Album 01/one.mp3", Tone("date=1971")},
      {"Music/Artist 01/Album 01/two.mp3", Tone("date=1984-05-12")},
      {"Music/Artist 02/Album 02/three.mp3", Tone("")},
      {"Music/Artist 02/Album 02/deep.flac", {"-f", "lavfi", "-i", "sine=duration=1", "-sample_fmt", "s32"}},
      {"Music/Artist 02/Album 02/plain.flac", {"-f", "lavfi", "-i", "sine=duration=1", "-sample_fmt", "s16"}},
      {"Videos/Holiday/pal.mpg", {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=2", "-c:v",
                                  "mpeg2video", "-f", "vob"}},
      {"Pictures/2013/photo.jpg", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1"}},
      {"Pictures/2009/old.jpg", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1"}},
  }));
  fs::create_directories(m_library + "Empty/Nothing");
  vxmtest::WriteFile(m_library + "Empty/notes.txt", "no media");
  for (const auto& [name, date] : {std::pair{"Pictures/2013/photo.jpg", "2013:05:12 10:20:30"},
                                   std::pair{"Pictures/2009/old.jpg", "2009:01:02 03:04:05"}}) {
    const std::string path = m_library + name;
    vxmtest::WriteFile(path, vxmtest::JpegWithExif(vxmtest::ReadFile(path), {{0x0132, 2, 20, std::string(date) + '\0'}}));
  }
  ASSERT_NO_FATAL_FAILURE(Serve(53780));
  // The walk, once the scan has put every file in its place.
  std::vector<SContainer> walk;
  const auto items = [](const std::vector<SContainer>& all, const std::string& under) {
    int count = 0;
    for (const SContainer& c : all) {
      if (c.path.rfind(under, 0) != 0) continue;
      pugi::xml_document doc;
      doc.load_string(c.didl.c_str());
      for (pugi::xml_node item : doc.child("DIDL-Lite").children("item")) count += item ? 1 : 0;
    }
    return count;
  };
  for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(90);) {
    walk = Walk();
    if (items(walk, "/My Music/lib Folder") == 5 && items(walk, "/My Videos/lib Folder") == 1 &&
        items(walk, "/My Photos/lib Folder") == 2 && items(walk, "/My Photos/Year / Month") == 2)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // Under each root the library folder holds only the folders of its own kind,
  // and GUPnP-AV takes every page of them; so it does every container that
  // announces children.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"/My Music/lib Folder", {"", "/Music", "/Music/Artist 01", "/Music/Artist 01/Album 01", "/Music/Artist 02",
                                "/Music/Artist 02/Album 02"}},
      {"/My Videos/lib Folder", {"", "/Videos", "/Videos/Holiday"}},
      {"/My Photos/lib Folder", {"", "/Pictures", "/Pictures/2009", "/Pictures/2013"}},
  };
  for (const auto& [root, folders] : expected) {
    std::vector<std::string> seen;
    for (const SContainer& c : walk) {
      if (c.path.rfind(root, 0) != 0) continue;
      seen.push_back(c.path.substr(root.size()));
      EXPECT_EQ(GupnpRefusal(c.didl), "") << c.path;
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, folders) << root << "\n" << vxmtest::ReadFile(Root() + "server.log").substr(0, 3000);
  }
  for (const SContainer& c : walk) {
    if (c.id == "0" || c.childCount != 0) {
      EXPECT_EQ(GupnpRefusal(c.didl), "") << c.path;
    }
  }

  // Song dates: the tag's year is its first day, a tagged day is that day.
  pugi::xml_document doc;
  const std::string album = "/My Music/lib Folder/Music/Artist 01/Album 01";
  EXPECT_EQ(std::string(FindResource(doc, walk, album, "one").child_value("dc:date")), "1971-01-01");
  EXPECT_EQ(std::string(FindResource(doc, walk, album, "two").child_value("dc:date")), "1984-05-12");
  EXPECT_EQ(std::string(FindResource(doc, walk, "/My Photos/lib Folder/Pictures/2013", "photo").child_value("dc:date")),
            "2013-05-12T10:20:30Z");

  // A song's bits per sample are those its samples were coded with, not those they decode to.
  for (const char* title : {"deep", "plain"}) {
    const pugi::xml_node res = FindResource(doc, walk, "/My Music/lib Folder/Music/Artist 02/Album 02", title).child("res");
    ASSERT_TRUE(res) << title;
    const int raw = std::atoi(vxmtest::CommandOutput("ffprobe -v error -show_entries stream=bits_per_raw_sample -of "
                                                     "csv=p=0 '" + m_library + "Music/Artist 02/Album 02/" + title +
                                                     ".flac'").c_str());
    EXPECT_EQ(raw, std::string(title) == "deep" ? 24 : 16) << title;
    EXPECT_EQ(res.attribute("bitsPerSample").as_int(-1), raw) << title;
  }

  // Searching by date finds the pictures of those days.
  const struct {
    const char* criteria;
    std::vector<std::string> titles;
  } searches[] = {
      {"upnp:class derivedfrom \"object.item.imageItem\" and dc:date >= \"2013-01-01\"", {"photo"}},
      {"dc:date < \"1980-01-01\"", {"one"}},
      {"dc:date = \"2009-01-02\"", {"old"}},
  };
  for (const auto& s : searches) {
    pugi::xml_document found;
    found.load_string(Didl("Search",
                           "<ContainerID>0</ContainerID><SearchCriteria>" + Escaped(s.criteria) +
                               "</SearchCriteria><Filter>*</Filter><StartingIndex>0</StartingIndex>"
                               "<RequestedCount>50</RequestedCount><SortCriteria></SortCriteria>",
                           {})
                          .c_str());
    std::vector<std::string> titles;
    for (pugi::xml_node item : found.child("DIDL-Lite").children("item")) titles.push_back(item.child_value("dc:title"));
    EXPECT_EQ(titles, s.titles) << s.criteria;
  }

  // The Server header names this system and keeps the tokens devices match on.
  utsname system{};
  ASSERT_EQ(uname(&system), 0);
  const std::string headers = Curl(m_host + "/DeviceDescription.xml", {}, "headers");
  EXPECT_NE(headers.find("Server: " + std::string(system.sysname) + "/" + system.release +
                         ", UPnP/1.0 DLNADOC/1.50, Vexmira Media Server/"),
            std::string::npos)
      << headers;

  // A Sony set gets one resource for the PAL file, named as PAL.
  const std::vector<SContainer> sony = Walk({kBravia});
  pugi::xml_node pal = FindResource(doc, sony, "/My Videos/lib Folder/Videos/Holiday", "pal");
  ASSERT_TRUE(pal);
  std::vector<std::string> profiles;
  for (pugi::xml_node res : pal.children("res")) {
    const std::string info = res.attribute("protocolInfo").value();
    if (info.find("video/") != std::string::npos) profiles.push_back(info.substr(info.find("DLNA.ORG_PN=") + 12, 11));
  }
  EXPECT_EQ(profiles, std::vector<std::string>{"MPEG_PS_PAL"});
#endif
}

// Each converted resource, for the generic definition and the PS3's, before
// its first conversion and after it, announces what ffprobe finds in what its
// URL delivers: the picture size, the sound's rate, channels and (for a
// constant-rate sound) bitrate, no bits per sample for compressed sound, no
// size before the output exists and its exact length after; a video's
// announced bitrate is the most it delivers. Then byte ranges on the finished
// output and on a library file, as HTTP defines them.
TEST_F(ClientReadingTest, ConvertedResourcesMatchWhatIsDeliveredAndRangesFollowHttp) {
  ASSERT_NO_FATAL_FAILURE(Make({
      {"Videos/film.mkv", {"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=3", "-f", "lavfi", "-i",
                           "sine=duration=3", "-c:v", "libx265", "-x265-params", "log-level=error", "-c:a", "aac",
                           "-shortest"}},
      {"Music/hires.flac", {"-f", "lavfi", "-i", "sine=frequency=660:duration=3", "-ar", "96000", "-c:a", "flac",
                            "-sample_fmt", "s32", "-bits_per_raw_sample", "24"}},
      {"Pictures/photo.jpg", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1"}},
  }));
  ASSERT_NO_FATAL_FAILURE(Serve(53790));
  const struct {
    const char* client;
    std::vector<std::string> headers;
    const char* folder;
    const char* title;
    const char* kind;  // the object id's last part
  } cases[] = {
      {"generic", {}, "/My Videos/All Video Files", "film", "I41"},
      {"ps3", {kPs3}, "/My Videos/All Video Files", "film", "I41"},
      {"generic", {}, "/My Music/All Music Files", "hires", "I40"},
      {"ps3", {kPs3}, "/My Music/All Music Files", "hires", "I40"},
  };
  // The converted resource of a case, as the server announces it now.
  const auto announced = [&](const auto& c, pugi::xml_document& doc) {
    pugi::xml_node found;
    for (const auto start = Clock::now(); !found && Clock::now() - start < std::chrono::seconds(60);) {
      pugi::xml_node item = FindResource(doc, Walk(c.headers), c.folder, c.title);
      for (pugi::xml_node res : item.children("res"))
        if (std::string(res.child_value()).find(c.kind) != std::string::npos) found = res;
      if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return found;
  };
  // The first request to a conversion, for its first byte, is answered with that byte and names it.
  {
    pugi::xml_document doc;
    const pugi::xml_node res = announced(cases[2], doc);
    ASSERT_TRUE(res);
    EXPECT_EQ(Curl(res.child_value(), {"Range: bytes=0-0"}, "code"), "206");
    const std::string headers = vxmtest::ReadFile(Root() + "h.txt");
    EXPECT_NE(headers.find("Content-Range: bytes 0-0/"), std::string::npos) << headers;
    EXPECT_EQ(vxmtest::ReadFile(Root() + "b.bin").size(), 1u);
  }
  for (const auto& c : cases) {
    const std::string name = std::string(c.client) + " " + c.title;
    for (const char* when : {"before", "after"}) {
      pugi::xml_document doc;
      pugi::xml_node res = announced(c, doc);
      ASSERT_TRUE(res) << name << "\n" << vxmtest::ReadFile(Root() + "server.log").substr(0, 3000);
      const std::string url = res.child_value();
      ASSERT_EQ(Curl(url, c.headers, "code"), "200") << name << " " << when;
      const std::string got = Root() + "got.bin";
      fs::copy_file(Root() + "b.bin", got, fs::copy_options::overwrite_existing);
      const std::string what = name + " " + when + ": " + url;
      // The PS3 shares the generic client's outputs, and the first byte of the
      // music was asked for above: their "before" may find the output made.
      if (std::string(when) == "before" && std::string(c.kind) == "I41" && std::string(c.client) == "generic") {
        EXPECT_FALSE(res.attribute("size")) << what;
      } else if (res.attribute("size") || std::string(when) == "after") {
        EXPECT_EQ(res.attribute("size").as_llong(-1), static_cast<long long>(fs::file_size(got))) << what;
      }
      if (res.attribute("resolution")) {
        const auto video = Probe(got, "v:0");
        EXPECT_EQ(std::string(res.attribute("resolution").value()), video.at("width") + "x" + video.at("height"))
            << what;
        const long long total = std::atoll(video.at("bit_rate").c_str()) / 8;
        EXPECT_GT(total, 0) << what;
        EXPECT_LE(total, res.attribute("bitrate").as_llong() * 11 / 10) << what;
      } else {
        const long long delivered = std::atoll(Probe(got, "a:0").at("bit_rate").c_str()) / 8;
        EXPECT_NEAR(res.attribute("bitrate").as_llong(), delivered, delivered / 50 + 1) << what;
      }
      const auto audio = Probe(got, "a:0");
      EXPECT_EQ(std::string(res.attribute("sampleFrequency").value()), audio.at("sample_rate")) << what;
      EXPECT_EQ(std::string(res.attribute("nrAudioChannels").value()), audio.at("channels")) << what;
      if (res.attribute("bitsPerSample")) {
        EXPECT_EQ(std::string(res.attribute("bitsPerSample").value()), audio.at("bits_per_sample")) << what;
      }
      EXPECT_EQ(audio.at("bits_per_sample"), "0") << what << ": compressed sound has no bits per sample";
    }
  }

  // Ranges on the finished film conversion and on the picture file, which
  // both have a known length.
  pugi::xml_document doc;
  const std::vector<SContainer> walk = Walk();
  std::string film, photo;
  for (pugi::xml_node res : FindResource(doc, walk, "/My Videos/All Video Files", "film").children("res"))
    if (std::string(res.child_value()).find("I41") != std::string::npos) film = res.child_value();
  for (pugi::xml_node res : FindResource(doc, walk, "/My Photos/All Photo Files", "photo").children("res"))
    if (std::string(res.child_value()).find("I12") != std::string::npos) photo = res.child_value();
  ASSERT_FALSE(film.empty());
  ASSERT_FALSE(photo.empty());
  for (const std::string& url : {film, photo}) {
    ASSERT_EQ(Curl(url, {}, "code"), "200") << url;
    const std::string whole = vxmtest::ReadFile(Root() + "b.bin");
    const std::string n = std::to_string(whole.size());
    const struct {
      std::string range;
      std::string code, contentRange;
      size_t first, count;  // of the body
    } ranges[] = {
        {"bytes=0-0", "206", "bytes 0-0/" + n, 0, 1},
        {"bytes=0-", "206", "bytes 0-" + std::to_string(whole.size() - 1) + "/" + n, 0, whole.size()},
        {"bytes=10-19", "206", "bytes 10-19/" + n, 10, 10},
        {"bytes=-5", "206", "bytes " + std::to_string(whole.size() - 5) + "-" + std::to_string(whole.size() - 1) + "/" + n,
         whole.size() - 5, 5},
        {"bytes=5-" + std::to_string(whole.size() + 1000), "206",
         "bytes 5-" + std::to_string(whole.size() - 1) + "/" + n, 5, whole.size() - 5},
        {"bytes=5-2", "416", "bytes */" + n, 0, 0},
        {"bytes=" + n + "-", "416", "bytes */" + n, 0, 0},
        {"bytes=abc", "200", "", 0, whole.size()},
        {"items=0-1", "200", "", 0, whole.size()},
    };
    for (const auto& r : ranges) {
      const std::string what = url + " " + r.range;
      EXPECT_EQ(Curl(url, {"Range: " + r.range}, "code"), r.code) << what;
      const std::string headers = vxmtest::ReadFile(Root() + "h.txt");
      const size_t at = headers.find("Content-Range: ");
      EXPECT_EQ(at == std::string::npos ? "" : headers.substr(at + 15, headers.find('\r', at) - at - 15), r.contentRange)
          << what << "\n" << headers;
      EXPECT_EQ(vxmtest::ReadFile(Root() + "b.bin"), whole.substr(r.first, r.count)) << what;
    }
  }
}

}  // namespace
