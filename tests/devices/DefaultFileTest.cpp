// The device-definition file that ships with the programs.
#include "core/db/DBConfig.h"
#include "devices/DevicesTestEnv.h"

namespace {

// Pins down which copy of the definition file a default-constructed CDevices reads, and what the
// shipped copy holds. With an empty data folder the copy beside the program is read; a copy in the
// data folder takes its place. The shipped copy must load without severe log lines and list
// exactly these ids in this order.
const char* const kFamilies[] = {"0",       "dlna-mpeg2", "samsung-q", "samsung", "lg",         "sony-bravia",
                                 "ps3",     "ps4",        "xbox360",   "wmp",     "xboxone",    "panasonic",
                                 "philips", "vlc",        "kodi",      "bubbleupnp", "chromecast", "roku"};

TEST_F(CDevicesTestEnv, DefaultFileLoadsWholeFromBesideTheProgram) {
  // The data folder is empty, so the copy beside the test program is read.
  EXPECT_EQ(CDevices::GetDefinitionPath(), CDBConfig::GetVXMPath() + CDevices::kFileName);
  CDevices devices;
  ASSERT_TRUE(devices.Loaded);
  for (const CLogRecord& r : Records()) EXPECT_LT(r.level, LOG_SEVERE) << r.message;
  // Fatal on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(devices.Devices.size(), std::size(kFamilies));
  for (size_t i = 0; i < std::size(kFamilies); ++i) EXPECT_EQ(devices.Devices[i]->Id, kFamilies[i]);
  ASSERT_NE(devices.GetTranscoder(""), nullptr);
  EXPECT_TRUE(devices.GetTranscoder("")->Default);
  for (const auto& device : devices.Devices) {
    SCOPED_TRACE(device->Id);
    EXPECT_NE(device->DefaultVideoFormat, nullptr);
    EXPECT_NE(device->DefaultAudioFormat, nullptr);
    EXPECT_NE(device->DefaultImageFormat, nullptr);
    EXPECT_NE(device->ThumbnailFormat, nullptr);
    // Every conversion target has a file extension and a transcoder name for its container.
    for (const auto* list : {&device->VideoFormats, &device->AudioFormats})
      for (const auto& format : *list)
        if (format->Encode) {
          // Formats is keyed by container name, so a conversion target whose container the default
          // transcoder does not list gives 0 here.
          EXPECT_EQ(devices.GetTranscoder("")->Formats.count(format->Format), 1u) << format->Id;
        }
  }
}

TEST_F(CDevicesTestEnv, DataFolderCopyWins) {
  const std::string mine = CDBConfig::GetDBPath() + CDevices::kFileName;
  vxmtest::CDeviceFile file;
  // An id that is not in kFamilies, so Devices[0] shows which file was read.
  file.devices = R"(<Device ID="mine"><Description manufacturer="M"/></Device>)";
  ASSERT_TRUE(vxmtest::WriteFile(mine, file.Text()));
  EXPECT_EQ(CDevices::GetDefinitionPath(), mine);
  CDevices devices;
  ASSERT_TRUE(devices.Loaded);
  EXPECT_EQ(devices.Devices[0]->Id, "mine");
}

}  // namespace
