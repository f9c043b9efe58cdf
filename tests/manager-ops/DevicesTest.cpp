// The client-device list edits on devices stored by the identification code,
// and the device-definition lookups on the shipped definition file.
#include <functional>

#include "ManagerOpsEnv.h"
#include "core/devices/Devices.h"

namespace {

// Checks the client-device rows and the device-definition lookups through tables of labelled
// lambdas that run from top to bottom. ListEdits stores two devices with AddDevice and lets its
// rows share them, so the order of the rows matters: the lookups need both devices, and the
// deletions come last. DefinitionLookups only reads from one CDevices object and compares each
// returned list as a single string of ids.
class DevicesTest : public CManagerOpsTest {
protected:
  // Returns the new row's ID, which the tests use as the expected value of later lookups. A failed
  // insert is reported under the device's name, but the test goes on with the ID it got.
  int64_t AddDevice(const std::string& ip, const std::string& mac, const std::string& uuid, const std::string& name) {
    CDBDevice device;
    device.IPAddress = ip;
    device.MACAddress = mac;
    device.DeviceUUID = uuid;
    device.DeviceFriendlyName = name;
    const int64_t id = Config().AddDevice(device);
    EXPECT_GT(id, 0) << name;
    return id;
  }
};

TEST_F(DevicesTest, ListEdits) {
  const int64_t tv = AddDevice("10.0.0.2", "aa:bb:cc:00:00:01", "uuid:Room-TV", "Room TV");
  const int64_t box = AddDevice("10.0.0.3", "aa:bb:cc:00:00:02", "uuid:box", "Box");
  // The rows are not independent: "delete" removes the box that the friendly-name row has just
  // read, and the last row deletes the same ID again. A new row that needs the box belongs above
  // "delete".
  const struct {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"every row in row order",
       [&] {
         std::vector<std::unique_ptr<CDBDevice>> devices;
         EXPECT_EQ(Config().GetDevices(devices), 2u);
         EXPECT_EQ(devices[0]->ID, tv);
         EXPECT_EQ(devices[1]->DeviceFriendlyName, "Box");
         // The address went in with lower-case letters, so this also shows that it is stored in
         // upper case.
         EXPECT_EQ(devices[0]->MACAddress, "AA:BB:CC:00:00:01");
       }},
      {"UUID in another letter case", [&] { EXPECT_EQ(Config().GetDeviceIDByUUID("UUID:room-tv"), tv); }},
      {"unknown UUID", [&] { EXPECT_EQ(Config().GetDeviceIDByUUID("uuid:none"), 0); }},
      {"friendly name", [&] { EXPECT_EQ(CDevices::GetDeviceFriendlyName(box, false), "Box"); }},
      {"delete",
       [&] {
         EXPECT_TRUE(Config().DeleteDevice(box));
         EXPECT_EQ(Number(Config(), "SELECT COUNT(*) FROM Devices"), 1);
       }},
      {"a row already gone (another program deleted it)",
       [&] {
         // The second deletion of the same ID changes no row, which has to come back as false with
         // a warning. The name lookup for that ID then gives an empty text.
         EXPECT_FALSE(Config().DeleteDevice(box));
         EXPECT_TRUE(Logged("No row changed", LOG_WARNING));
         EXPECT_EQ(CDevices::GetDeviceFriendlyName(box, false), "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

TEST_F(DevicesTest, DefinitionLookups) {
  CDevices devices;
  // Every lookup below reads the loaded definitions, so the test stops here if the file could not
  // be read.
  ASSERT_TRUE(devices.Loaded);
  // Joins the ids with "|" in list order, so a changed order fails as well as a missing entry. A
  // null list gives "null", which keeps it apart from an empty list, whose text is empty.
  auto ids = [](const auto* list) {
    std::string text;
    if (!list) return std::string("null");
    for (const auto& entry : *list) text += (text.empty() ? "" : "|") + entry->Id;
    return text;
  };
  const struct {
    const char* name;
    std::function<std::string()> lookup;
    const char* expected;
  } cases[] = {
      {"video formats", [&] { return ids(devices.GetDeviceFormats(11, "0")); }, "ts|ps|mp4|ts-h264|ps-mpeg2"},
      {"music formats", [&] { return ids(devices.GetDeviceFormats(10, "0")); }, "mp3|m4a|flac|wav|mp3-target|lpcm"},
      {"kind 13", [&] { return ids(devices.GetDeviceFormats(13, "0")); }, "null"},
      {"video codecs", [&] { return ids(devices.GetTranscodeVideoCodecs("0", "ts-h264")); }, "h264"},
      {"audio codecs of a video format", [&] { return ids(devices.GetTranscodeVideoAudioCodecs("0", "ts-h264")); },
       "aac|mp3"},
      {"audio codecs", [&] { return ids(devices.GetTranscodeAudioCodecs("0", "mp3-target")); }, "mp3"},
      {"image codecs", [&] { return ids(devices.GetTranscodeImageCodecs("0", "jpeg")); }, "jpeg_hd"},
      {"format name in another case", [&] { return ids(devices.GetTranscodeVideoCodecs("0", "TS-H264")); }, "null"},
      {"format of another kind", [&] { return ids(devices.GetTranscodeAudioCodecs("0", "ts-h264")); }, "null"},
      // An unknown definition is logged and answered by definition "0", as in identification.
      {"unknown definition", [&] { return ids(devices.GetTranscodeImageCodecs("no-such", "jpeg")); }, "jpeg_hd"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.lookup(), c.expected) << c.name;
  // Checked after the loop because the last row's lookup is what writes this entry.
  EXPECT_TRUE(Logged("Device definition not found: no-such", LOG_SEVERE));
}

}  // namespace
