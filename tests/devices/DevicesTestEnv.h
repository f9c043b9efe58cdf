#pragma once
// Fixture of the device-profile tests: the database tests' fresh data folder
// and log capture, plus small device-definition files written in the test.
#include <memory>
#include <string>

#include "core/devices/Devices.h"
#include "db/DBTestEnv.h"

class CDevicesTestEnv : public CDBTestEnv {
protected:
  // Writes `text` as a device-definition file and reads it.
  std::unique_ptr<CDevices> LoadText(const std::string& text, const std::string& name = "test.vxmx") {
    const std::string path = Root() + name;
    EXPECT_TRUE(vxmtest::WriteFile(path, text));
    return std::make_unique<CDevices>(path);
  }
  int SevereCount() const {
    int count = 0;
    for (const CLogRecord& r : Records()) count += r.level >= LOG_SEVERE;
    return count;
  }
};

namespace vxmtest {

// A whole file around the given sections; the defaults make a good file with
// one transcoder, a few codec entries and the device "0".
struct CDeviceFile {
  std::string transcoders =
      R"(<Transcoder ID="ffmpeg" default="1"><Command>?EXEPATH/ffmpeg ?INPATH ?PARAMS ?OUTPATH</Command></Transcoder>)";
  std::string mimeTypes = R"(<Set mime="video/mpeg" format="mpegts"/><Set mime="audio/mpeg" format="mp3"/>)";
  std::string extensions = R"(<Set format="mpegts" extension="ts"/><Set format="mp3" extension="mp3"/>)";
  std::string video = R"(<Codec id="h264" codec="h264" encode="1"/><Codec id="mpeg2" codec="mpeg2video"/>)";
  std::string audio = R"(<Codec id="aac" codec="aac" encode="1"><Channels>2</Channels></Codec>)";
  std::string image = R"(<Codec id="jpeg" codec="jpeg" encode="1"/>)";
  std::string devices = R"(<Device ID="0"><Description manufacturer="Generic"/><Video>)"
                        R"(<Format id="ts" format="mpegts" encode="1"><Codec id="h264|aac"/></Format></Video></Device>)";

  std::string Text() const {
    return "<VXM><Version>test-1</Version><Transcoders>" + transcoders + "</Transcoders><MimeTypes>" + mimeTypes +
           "</MimeTypes><FileExtensions>" + extensions + "</FileExtensions><Formats><Video>" + video +
           "</Video><Audio>" + audio + "</Audio><Image>" + image + "</Image></Formats><Devices>" + devices +
           "</Devices></VXM>";
  }
};

}  // namespace vxmtest
