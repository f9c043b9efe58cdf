#pragma once
// Fixture of the media-server tests: a fresh library (main database with its
// default tree) plus a device-definition file with one definition per client
// family, recognised by the User-Agent header ("Family/<name>"). Helpers add
// music, video and picture files that the definitions play as they are.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/devices/Devices.h"
#include "kit/HttpRequest.h"
#include "kit/LogManager.h"
#include "library/LibraryFixture.h"
#include "support/MediaFixtures.h"

namespace servertest {

// Advanced attributes per family, in the order of the goldens.
struct SFamily {
  const char* name;
  const char* advanced;
};
constexpr SFamily kFamilies[] = {
    {"generic", ""},
    {"sony", "type=\"sony\""},
    {"samsung", "type=\"samsung\""},
    {"lg", "type=\"lg\" fileext=\"1\""},
    {"microsoft", "type=\"microsoft\""},
};

inline std::string Definition(const std::string& id, const std::string& advanced, const std::string& identity,
                              const std::string& extra = "") {
  return "<Device ID=\"" + id + "\"><Description manufacturer=\"Test\" model=\"" + id +
         "\" system=\"PAL|NTSC\">" + identity + "<Advanced " + advanced + extra +
         "/><Subtitles external=\"SRT|SMI|IDX\"/></Description>"
         "<Video><Format id=\"ts\" format=\"mpegts\" encode=\"0\"><Codec id=\"h264|aac|mp3\"/></Format>"
         "<Format id=\"ts-h264\" format=\"mpegts\" mime=\"video/mpeg\" encode=\"1\" default=\"1\">"
         "<Codec id=\"h264|aac|mp3\"/></Format></Video>"
         "<Audio><Format id=\"mp3\" format=\"mp3\" dlna=\"MP3\" encode=\"0\"><Codec id=\"mp3\"/></Format>"
         "<Format id=\"mp3-target\" format=\"mp3\" dlna=\"MP3\" encode=\"1\" default=\"1\"><Codec id=\"mp3\"/></Format>"
         "</Audio><Image><Format id=\"jpeg-lrg\" format=\"jpeg\" dlna=\"JPEG_LRG\" encode=\"0\"><Codec id=\"jpeg_lrg\"/>"
         "</Format><Format id=\"jpeg\" format=\"jpeg\" dlna=\"JPEG_LRG\" encode=\"1\" default=\"1\"><Codec id=\"jpeg_hd\"/>"
         "</Format><Format id=\"thumbnail\" format=\"jpeg\" dlna=\"JPEG_TN\" encode=\"1\" special=\"thumbnail\">"
         "<Codec id=\"jpeg_tn\"/></Format></Image></Device>";
}

// The shipped file's shared sections with our definitions (and `extraDevices`) in place of its own.
inline std::string DeviceFile(const std::string& extraAdvanced = "", const std::string& extraDevices = "") {
  std::string text = vxmtest::ReadFile(CDevices::GetDefinitionPath());
  const size_t begin = text.find("<Devices>"), end = text.find("</Devices>");
  std::string devices = "<Devices>";
  for (const SFamily& family : kFamilies) {
    const std::string id = std::string(family.name) == "generic" ? "0" : family.name;
    devices += Definition(id, family.advanced, "<Identity useragent=\"^Family/" + std::string(family.name) + "$\"/>",
                          " " + extraAdvanced);
  }
  devices += extraDevices + "</Devices>";
  return text.substr(0, begin) + devices + text.substr(end + 10);
}

}  // namespace servertest

// Loads the definitions once per test: deleting CDevices closes every connection.
class CServerTest : public CLibraryTest {
protected:
  void SetUp() override {
    CLibraryTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(CLogManager::Instance().Configure("plist:.handlers=;.level=OFF"));
    const std::string path = Root() + "test.vxmx";
    ASSERT_TRUE(vxmtest::WriteFile(path, servertest::DeviceFile(ExtraAdvanced(), ExtraDevices())));
    devices = std::make_unique<CDevices>(path);
    ASSERT_TRUE(devices->Loaded);
  }

  void TearDown() override {
    CLogManager::Instance().Reset();
    CLibraryTest::TearDown();
  }
  // More Advanced attributes of every definition.
  virtual std::string ExtraAdvanced() const { return ""; }
  // More definitions after those of the families.
  virtual std::string ExtraDevices() const { return ""; }
  // Conversions run the real ffmpeg slowed to real time (-re), through a
  // wrapper in the library's transcoder folder; false when that failed.
  bool UseRealTimeFfmpeg() {
    const std::string bin = Root() + "bin/";
    std::filesystem::create_directories(bin);
    if (!vxmtest::WriteFile(bin + "ffmpeg", "#!/bin/sh\nexec ffmpeg -re \"$@\"\n") ||
        chmod((bin + "ffmpeg").c_str(), 0700) != 0)
      return false;
    CDBConfig* config = CDBConfig::GetDB(true, false);
    return config && config->IsOpen() &&
           CDBFuncs::SQLExecute(config->Handle(), ("UPDATE Folders SET PathToTranscoders='" + bin + "'").c_str()) ==
               SQLITE_DONE;
  }

  // An H.264/AAC transport stream of `seconds`, 320x240, made by ffmpeg in
  // Root(); "" when that failed.
  std::string MakeClip(int seconds) {
    const std::string length = std::to_string(seconds);
    return vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=" + length, "-f",
                                    "lavfi", "-i", "sine=frequency=440:duration=" + length, "-c:v", "libx264",
                                    "-b:v", "1500k", "-c:a", "aac"},
                                   Root(), "clip.ts");
  }
  // `item` as the library file made by ffmpeg at `path`, `width` x `height`.
  void Place(int64_t item, const std::string& path, int width, int height) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    Set(item, "Path='" + path + "',FileSize=" + std::to_string(info.st_size));
    Exec("UPDATE FileStreams SET Width=" + std::to_string(width) + ",Height=" + std::to_string(height) +
         " WHERE Type IN (11,12) AND FileID=" + std::to_string(item));
  }

  int64_t AddFolder(int64_t parent, const std::string& title, int type = 30, int subtype = 0) {
    return Db().InsertFolder(type, parent, 0, 0, true, title, "", subtype, 0, 0, "");
  }
  void Link(int64_t file, int64_t folder) {
    Exec("INSERT INTO FilesToFolders VALUES(" + std::to_string(file) + "," + std::to_string(folder) + ")");
  }
  void Set(int64_t file, const std::string& assignments) {
    Exec("UPDATE Files SET " + assignments + " WHERE ID=" + std::to_string(file));
  }
  // A three-minute 128 kbit/s MP3 track.
  int64_t AddMusic(int64_t folder, const std::string& title) {
    const int64_t id = AddFile(Row(10, title));
    Set(id, "FileSize=2880000,Duration=180000000,Bitrate=128000,TrackOrder=3,DateCreated=45000.5");
    Exec("INSERT INTO FileStreams (FileID,Type,Codec,Bitrate,Channels,Samplerate,SampleFormat) VALUES(" +
         std::to_string(id) + ",10,'mp3',128000,2,44100,1)");
    AddMetadata(id, 23, "mp3");
    AddMetadata(id, 2, "mp3");
    if (folder) Link(id, folder);
    return id;
  }
  // A ten-second H.264/AAC transport stream, 1920x1088.
  int64_t AddVideo(int64_t folder, const std::string& title) {
    const int64_t id = AddFile(Row(11, title));
    Set(id, "FileSize=5000000,Duration=10000000,Bitrate=4000000,DateCreated=45000.25");
    Exec("INSERT INTO FileStreams (FileID,Type,Codec,Width,Height,Bitrate,Level,Profile,Framerate,BitsPerPixel,"
         "PixelFormat) VALUES(" + std::to_string(id) + ",11,'h264',1920,1088,3800000,40,100,25000,24,0)");
    Exec("INSERT INTO FileStreams (FileID,Type,Codec,Bitrate,Channels,Samplerate,SampleFormat) VALUES(" +
         std::to_string(id) + ",10,'aac',192000,2,48000,8)");
    AddMetadata(id, 23, "mpegts");
    AddMetadata(id, 2, "ts");
    if (folder) Link(id, folder);
    return id;
  }
  // A 1024x768 JPEG picture.
  int64_t AddPicture(int64_t folder, const std::string& title) {
    const int64_t id = AddFile(Row(12, title));
    Set(id, "FileSize=300000,DateCreated=45000.75");
    Exec("INSERT INTO FileStreams (FileID,Type,Codec,Width,Height,BitsPerPixel,PixelFormat) VALUES(" +
         std::to_string(id) + ",12,'jpeg',1024,768,24,12)");
    AddMetadata(id, 23, "jpeg");
    AddMetadata(id, 2, "jpg");
    if (folder) Link(id, folder);
    return id;
  }

  // A client record of a family with its definition attached.
  std::unique_ptr<CDBDevice> Client(const std::string& family, int64_t id = 7) {
    auto device = std::make_unique<CDBDevice>();
    device->ID = id;
    device->DeviceDefinition = family == "generic" ? "0" : family;
    device->Definition = devices->GetDeviceDefinition(device->DeviceDefinition);
    return device;
  }
  // A request that arrived on 10.254.1.1:5001 with the Host header `host`.
  static CHttpRequest Request(const std::string& host = "10.254.1.1:5001") {
    CHttpRequest request;
    request.SetMethod("POST");
    request.SetTarget("/");
    request.MutableHeaders().Set("Host", host);
    request.SetAddresses(CSocketAddress("10.254.1.1", 5001), CSocketAddress("10.254.1.2", 40000));
    return request;
  }

  std::unique_ptr<CDevices> devices;
};
