// Converted kinds over HTTP: a video conversion by the real ffmpeg (slowed to
// real time by a wrapper, so the job outlasts the first bytes) streamed while
// it is made; thumbnails, album art and a picture sized for the device. What
// was received is read back by ffprobe.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "core/db/DBHelper.h"
#include "core/db/DBStatement.h"
#include "core/devices/ThreadTranscoders.h"
#include "kit/Result.h"
#include "kit/UpnpTestDevice.h"
#include "server/MediaServerBase.h"
#include "server/DBMediaServer.h"
#include "server/ServerTestEnv.h"
#include "server/SoapClient.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"

namespace {

using Clock = std::chrono::steady_clock;

// A connection from the second test address to `port` on the first; -1 on failure.
int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{}, remote{};
  // The braces zero both addresses, so the local port stays 0 and the kernel picks a free one for
  // each connection.
  local.sin_family = remote.sin_family = AF_INET;
  inet_pton(AF_INET, vxmtest::kAddrB, &local.sin_addr);
  inet_pton(AF_INET, vxmtest::kAddrA, &remote.sin_addr);
  remote.sin_port = htons(port);
  // A recv that gets nothing for 30 s fails instead of blocking forever, which also ends the read
  // loop in Get.
  timeval wait{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  // Binding before connecting fixes the source address to the second test address; without it the
  // kernel would choose the source itself.
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

class MediaConversionsTest : public CServerTest {
protected:
  void SetUp() override {
    CServerTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it has to be looked
    // for here before going on.
    if (HasFatalFailure()) return;
    VXM_REQUIRE_NETNS();
    if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(UseRealTimeFfmpeg());
  }
  void TearDown() override {
    // The server goes first because it was given a plain pointer to the transcoders in StartServer
    // and may use it as long as it lives.
    server.reset();
    transcoders.reset();  // its conversion jobs end before the databases close
    CServerTest::TearDown();
  }
  // Conversion jobs still listed.
  static int64_t Jobs() {
    // Gives -1 when the query yields no row, so a failed count cannot pass for an empty job list.
    CDBHelper* helper = CDBHelper::GetDB(true);
    CDBStatement count(helper->Handle(), "SELECT count(*) FROM Transcoding");
    return count.Step() == SQLITE_ROW ? count.ColumnInt64(0) : -1;
  }

  // Called once the test has put its items into the library. The scheduler is set before Start, so
  // even the first request finds it. The ASSERT is why this returns void.
  void StartServer() {
    server = std::make_unique<CDBMediaServer>(upnptest::FastOptions(vxmtest::kAddrA), *devices, "Test",
                                              CUuid::Generate());
    transcoders = std::make_unique<CThreadTranscoders>(true, devices.get());
    server->SetScheduler(transcoders.get());
    ASSERT_EQ(server->Start(), KIT_SUCCESS);
  }
  // A GET of `target`: the whole answer as received, within 60 s.
  std::string Get(const std::string& target, int64_t* jobsAtFirstByte = nullptr, const std::string& family = "generic") {
    // Sends one request and reads until the server closes, the receive timeout strikes or the
    // deadline passes. A caller that wants the job count passes a variable preset to -1, the mark
    // for not sampled yet. The family ends up in the User-Agent, by which ExtraDevices below tells
    // its device apart.
    const int fd = Connect(server->Port());
    EXPECT_GE(fd, 0);
    if (fd < 0) return "";
    // Connection: close makes the end of the answer visible as recv returning 0, so the loop needs
    // no parsing of lengths.
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 10.254.1.1\r\nUser-Agent: Family/" + family + "\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the server into a failed expectation; a SIGPIPE
    // would end the whole test program.
    EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string received;
    char buffer[65536];
    ssize_t got = 0;
    const auto start = Clock::now();
    // The clock is read only between two reads; a connection that falls silent is ended by the
    // socket's own timeout.
    while (Clock::now() - start < std::chrono::seconds(60) && (got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
      received.append(buffer, static_cast<size_t>(got));
      // The search covers everything received because the blank line after the headers may be
      // split over two reads. The count is taken once, at the first read that completes the
      // headers, while the body may still be on its way.
      if (jobsAtFirstByte && *jobsAtFirstByte < 0 && received.find("\r\n\r\n") != std::string::npos)
        *jobsAtFirstByte = Jobs();
    }
    close(fd);
    return received;
  }
  // ffprobe's codecs, sizes and format of the body of `answer`.
  std::string ProbeBody(const std::string& answer, const std::string& name) {
    // The body starts 4 bytes after the match, past the two line ends. It goes to a file for
    // ffprobe to read, which prints one line per stream and then the format, for example
    // mjpeg,160,120 followed by image2. An answer without a header end gives an empty string.
    const size_t bodyAt = answer.find("\r\n\r\n");
    if (bodyAt == std::string::npos) return "";
    const std::string body = Root() + name;
    EXPECT_TRUE(vxmtest::WriteFile(body, answer.substr(bodyAt + 4)));
    return vxmtest::CommandOutput(
        "ffprobe -v error -show_entries format=format_name:stream=codec_name,width,height -of csv=p=0 '" + body +
        "' 2>/dev/null");
  }

  // Declared before the server, so that it is also destroyed after it when TearDown has not reset
  // them.
  std::unique_ptr<CThreadTranscoders> transcoders;  // keeps the conversion jobs the requests start
  std::unique_ptr<CDBMediaServer> server;
};

TEST_F(MediaConversionsTest, ConversionStreamsWhileFfmpegMakesIt) {
  const std::string clip = MakeClip(8);
  ASSERT_FALSE(clip.empty());
  const int64_t id = AddVideo(0, "Clip");
  Place(id, clip, 320, 240);
  // Duration is in microseconds, so this is 8 s, matching the clip.
  Set(id, "Duration=8000000");
  StartServer();
  int64_t jobsAtFirstByte = -1;
  const std::string answer = Get("/0I" + std::to_string(id) + "I41", &jobsAtFirstByte);
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200");
  // One listed job when the headers were complete proves that the answer began during the
  // conversion; 0 would mean it was sent from a finished output.
  EXPECT_EQ(jobsAtFirstByte, 1) << "the answer began after ffmpeg had ended";
  EXPECT_GT(answer.size(), 500000u);
  const std::string probed = ProbeBody(answer, "received.ts");
  EXPECT_NE(probed.find("h264,320,240"), std::string::npos) << probed;
  EXPECT_NE(probed.find("mpegts"), std::string::npos) << probed;
}

// Thumbnails and album art come from the library's stored picture; a picture
// larger than the device's box is shrunk to fit a square of the box's side.
TEST_F(MediaConversionsTest, ThumbnailsAndPicturesSizedForTheDevice) {
  const std::string photo = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=2400x1600:rate=1", "-frames:v", "1"}, Root(), "photo.jpg");
  const std::string stored = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=1", "-frames:v", "1"}, Root(), "stored.jpg");
  // An empty path means that ffmpeg made no file.
  ASSERT_FALSE(photo.empty() || stored.empty());
  std::string hex;
  // The byte must be unsigned: a negative char shifted right would index before the digits. 0xFF
  // gives 15 and 15, so FF. The result is written as an SQL blob literal.
  for (const unsigned char byte : vxmtest::ReadFile(stored)) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  Exec("INSERT INTO Thumbnails VALUES(77, X'" + hex + "', 0, 0)");
  const int64_t picture = AddPicture(0, "Photo"), video = AddVideo(0, "Clip"), song = AddMusic(0, "Song");
  Place(picture, photo, 2400, 1600);
  // All three items share the stored picture. The video and the song get a file of one byte, which
  // holds no media, so their pictures can come only from the library.
  for (const int64_t item : {picture, video, song}) {
    Set(item, "ThumbnailID=77");
    if (item == picture) continue;
    const std::string path = Root() + "item" + std::to_string(item) + ".bin";  // a file behind the item
    ASSERT_TRUE(vxmtest::WriteFile(path, "x"));
    Set(item, "Path='" + path + "'");
  }
  StartServer();
  // The stored picture is 4:3 and the photo 3:2, so 160x120 shows that the stored one was used
  // even for the photo's thumbnail. The last target shrinks the photo itself: 2400 to 1920 is a
  // factor of 0.8, and 1600 becomes 1280.
  const struct {
    std::string target;
    std::string probed;  // codec,width,height then the format
  } cases[] = {
      {"/0I" + std::to_string(picture) + "I12?thumbnail=true", "mjpeg,160,120\nimage2"},
      {"/0I" + std::to_string(video) + "I11?thumbnail=true", "mjpeg,160,120\nimage2"},
      {"/0I" + std::to_string(song) + "I10?albumArt=true", "mjpeg,160,120\nimage2"},
      {"/0I" + std::to_string(picture) + "I42", "mjpeg,1920,1280\nimage2"},
  };
  for (const auto& c : cases) {
    // A HEAD before the picture is made announces the length its GET delivers (curl reads both).
    const std::string curl = "curl -s --max-time 20 --interface " + std::string(vxmtest::kAddrB) +
                             " -A Family/generic -o /dev/null -w '%{http_code} %header{content-length}' 'http://" +
                             std::string(vxmtest::kAddrA) + ":" + std::to_string(server->Port()) + c.target + "'";
    // The HEAD must come first: after a GET the picture might already be made, and the length
    // would no longer be tested for one still to be made.
    const std::string head = vxmtest::CommandOutput(curl + " -I");
    const std::string get = vxmtest::CommandOutput(curl);
    EXPECT_EQ(head.substr(0, 4), "200 ") << c.target;
    // The output is the status, a space and the length; more than 4 characters means that a length
    // was announced at all.
    EXPECT_GT(head.size(), 4u) << c.target;
    EXPECT_EQ(head, get) << c.target;
    const std::string answer = Get(c.target);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << c.target;
    EXPECT_NE(answer.find("Content-Type: image/jpeg"), std::string::npos) << c.target;
    EXPECT_NE(answer.find("Content-Length: " + head.substr(4) + "\r\n"), std::string::npos) << c.target;
    EXPECT_EQ(ProbeBody(answer, "picture.jpg"), c.probed + "\n") << c.target;
  }
}

// A device whose conversion target is MPEG-2 in a 720x576 box (the shipped
// older-DLNA definition): a wide film's resource announces what its URL
// delivers, as ffprobe reads the body; once the output is made, its size too.
class ConvertedResourceTest : public MediaConversionsTest {
protected:
  // Takes the device out of the shipped definitions, so the test follows any change to them, and
  // replaces its Details with an identity that matches only the user agent Family/boxed.
  std::string ExtraDevices() const override {
    const std::string shipped = vxmtest::ReadFile(CDevices::GetDefinitionPath());
    const size_t begin = shipped.find("<Device ID=\"dlna-mpeg2\">");
    const size_t end = shipped.find("</Device>", begin);
    // 9 is the length of the closing Device tag, and 10 below that of the closing Details tag, so
    // both cuts include the tag.
    std::string device = shipped.substr(begin, end + 9 - begin);
    const size_t details = device.find("<Details>"), detailsEnd = device.find("</Details>");
    device.replace(details, detailsEnd + 10 - details, "<Identity useragent=\"^Family/boxed$\"/>");
    return device;
  }
  // The attributes of the first res element whose URL holds `kind`.
  static std::map<std::string, std::string> Resource(const std::string& didl, const std::string& kind) {
    // Unreadable XML or no matching element gives an empty map, and the caller then sees an empty
    // url. The element's text is stored under url beside the real attributes.
    pugi::xml_document doc;
    std::map<std::string, std::string> attributes;
    if (!doc.load_string(didl.c_str())) return attributes;
    for (pugi::xpath_node node : doc.select_nodes("//*[local-name()='res']")) {
      if (std::string(node.node().child_value()).find(kind) == std::string::npos) continue;
      for (const pugi::xml_attribute a : node.node().attributes()) attributes[a.name()] = a.value();
      attributes["url"] = node.node().child_value();
      break;
    }
    return attributes;
  }
};

TEST_F(ConvertedResourceTest, AttributesDescribeWhatTheUrlDelivers) {
  const std::string clip = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=1024x320:rate=25:duration=2", "-f", "lavfi", "-i",
       "sine=frequency=440:duration=2:sample_rate=44100", "-c:v", "mpeg4", "-b:v", "800k", "-c:a", "libmp3lame",
       "-ac", "1"},
      Root(), "wide.mkv");
  ASSERT_FALSE(clip.empty());
  const int64_t folder = AddFolder(1, "Films");
  const int64_t id = AddVideo(folder, "Wide");
  Place(id, clip, 1024, 320);
  Set(id, "Duration=2000000,Bitrate=900000");
  // The stream rows are made to describe the clip as encoded above, so that a difference between
  // announced and delivered values comes from the conversion and not from wrong source data.
  Exec("UPDATE FileStreams SET Codec='mpeg4',Bitrate=800000 WHERE Type=11 AND FileID=" + std::to_string(id));
  Exec("UPDATE FileStreams SET Codec='mp3',Channels=1,Samplerate=44100,Bitrate=128000,StreamIndex=1 WHERE Type=10 AND FileID=" +
       std::to_string(id));
  Exec("UPDATE Metadata SET Data='matroska,webm' WHERE DataType=23 AND Data='mpegts'");
  StartServer();
  const std::string base = "http://" + std::string(vxmtest::kAddrA) + ":" + std::to_string(server->Port());
  // Run twice, before the conversion and after it, with the user agent that selects the boxed
  // device.
  const auto browse = [&] {
    const auto answer = servertest::Call(base, "/" + server->uuid + "/ContentDirectory/control.xml",
                                         CMediaServerBase::kContentDirectoryType, "Browse",
                                         servertest::Browse("0I" + std::to_string(folder) + "I30",
                                                            "BrowseDirectChildren", 0, 0),
                                         "Family/boxed", Root());
    return Resource(answer.Arg("Result"), "I41");
  };
  auto res = browse();
  ASSERT_FALSE(res["url"].empty());
  // The search starts after the 7 characters of the scheme, so it finds the slash behind host and
  // port and keeps the path.
  const std::string target = res["url"].substr(res["url"].find('/', 7));
  // The same family as in the browse, since another device could be sent another conversion.
  const std::string answer = Get(target, nullptr, "boxed");
  ASSERT_EQ(answer.substr(0, 12), "HTTP/1.1 200");
  const std::string body = Root() + "delivered.mpg";
  ASSERT_TRUE(vxmtest::WriteFile(body, answer.substr(answer.find("\r\n\r\n") + 4)));
  // Prints bare values, one per line, without the final line end, ready to compare with an
  // attribute.
  const auto probe = [&](const std::string& entries) {
    std::string text = vxmtest::CommandOutput("ffprobe -v error -show_entries " + entries +
                                              " -of default=nw=1:nk=1 '" + body + "' 2>/dev/null");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  };
  // ffprobe prints width and height on two lines; the line end at index 3 becomes an x, which
  // needs a width of three digits: 720 and 576 would give 720x576.
  EXPECT_EQ(res["resolution"], probe("stream=width:stream=height -select_streams v:0").replace(3, 1, "x"));
  EXPECT_EQ(res["sampleFrequency"], probe("stream=sample_rate -select_streams a:0"));
  EXPECT_EQ(res["nrAudioChannels"], probe("stream=channels -select_streams a:0"));
  const double seconds = std::atof(probe("format=duration").c_str());
  // Rounded to the nearest whole second, so 1.96 gives 0:00:02.000; the format holds for results
  // below 10 s.
  EXPECT_EQ(res["duration"], "0:00:0" + std::to_string(static_cast<int>(seconds + 0.5)) + ".000") << seconds;
  // The made output is what a later answer sends: its size is announced.
  for (int i = 0; i < 500 && Jobs() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The loop above gives the job up to 10 s (500 waits of 20 ms) to leave the list before the
  // resource is asked for again.
  res = browse();
  EXPECT_EQ(res["size"], std::to_string(answer.size() - answer.find("\r\n\r\n") - 4));
}

}  // namespace
