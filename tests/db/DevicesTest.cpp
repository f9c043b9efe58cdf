// Client device records: look-ups, the combined look-up order, adding and
// updating, and the daily blocking and parental windows.
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "db/DBTestEnv.h"

namespace {

class DevicesTest : public CDBTestEnv {
protected:
  void SetUp() override {
    CDBTestEnv::SetUp();
    m_db = CDBConfig::GetDB(true, false);
    ASSERT_TRUE(m_db->IsOpen()) << m_db->OpenError();
  }

  int64_t Add(const std::string& ip, const std::string& mac, const std::string& uuid, const std::string& definition,
              const std::string& name) {
    CDBDevice d;
    d.IPAddress = ip;
    d.MACAddress = mac;
    d.DeviceUUID = uuid;
    d.DeviceDefinition = definition;
    d.DeviceFriendlyName = name;
    return m_db->AddDevice(d);
  }
  std::string Row(const std::string& columns, int64_t id) const {
    return CRawDB(ConfigPath()).Text("SELECT " + columns + " FROM Devices WHERE ID=" + std::to_string(id));
  }
  int64_t Rows() const { return CRawDB(ConfigPath()).Int("SELECT count(*) FROM Devices"); }
  int Changes() const { return sqlite3_total_changes(m_db->Handle()); }

  CDBConfig* m_db = nullptr;
};

TEST_F(DevicesTest, NewRecordGivesTheDefaultRow) {
  EXPECT_EQ(m_db->AddDevice(CDBDevice()), 0);  // no key to find it again by
  CRawDB raw(ConfigPath());
  std::string all;
  for (size_t i = 1; i < kDeviceColumnNames.size(); ++i) all += (i > 1 ? "||','||quote(" : "quote(") + kDeviceColumnNames[i] + ")";
  EXPECT_EQ(raw.Text("SELECT " + all + " FROM Devices"),
            "'','','','','','','0',0,1,'',0,0,1,'',0,0,0,0,0,-1,0.0,0.0,0,'',0,'Arial',12,16777215,0,8000,1,0,0,100,"
            "0,0,0.0,0.0,0");
}

TEST_F(DevicesTest, KeysAndTheirCase) {
  const int64_t id = Add("10.0.0.7", "aa:bb:cc:00:11:22", "UUID:Renderer-A", "0", "Renderer");
  ASSERT_GT(id, 0);
  EXPECT_EQ(Row("MACAddress", id), "AA:BB:CC:00:11:22");
  std::unique_ptr<CDBDevice> d;
  EXPECT_TRUE(m_db->GetDeviceByMAC("aa:bb:cc:00:11:22", d));
  EXPECT_TRUE(m_db->GetDeviceByMAC("AA:BB:CC:00:11:22", d));
  EXPECT_TRUE(m_db->GetDeviceByUUID("uuid:renderer-a", d));
  EXPECT_EQ(d->ID, id);
  EXPECT_EQ(d->DeviceFriendlyName, "Renderer");
  EXPECT_TRUE(m_db->GetDeviceByIP("10.0.0.7", d));
  d.reset();
  EXPECT_FALSE(m_db->GetDeviceByIP("10.0.0.70", d));
  EXPECT_EQ(d, nullptr);
  EXPECT_TRUE(m_db->GetDeviceByIPMAC("10.0.0.7", "aa:bb:cc:00:11:22", d, ""));
  EXPECT_FALSE(m_db->GetDeviceByIPMAC("10.0.0.7", "aa:bb:cc:00:11:22", d, "12"));

  auto sentinel = std::make_unique<CDBDevice>();
  CDBDevice* kept = sentinel.get();
  EXPECT_TRUE(m_db->GetDevice(id + 100, sentinel));  // true, pointer untouched
  EXPECT_EQ(sentinel.get(), kept);
  EXPECT_TRUE(m_db->GetDevice(id, sentinel));
  EXPECT_EQ(sentinel->DeviceUUID, "UUID:Renderer-A");
}

TEST_F(DevicesTest, CombinedLookUpOrder) {
  const int64_t tv = Add("10.0.0.5", "AA:00:00:00:00:05", "", "0", "TV");
  const int64_t box = Add("10.0.0.6", "AA:00:00:00:00:06", "uuid:box", "12", "Box");
  ASSERT_GT(tv, 0);
  ASSERT_GT(box, 0);
  std::unique_ptr<CDBDevice> d;

  // By UUID, wherever the client now is: the address is rewritten.
  EXPECT_TRUE(m_db->GetDeviceDB("10.0.0.99", "", "UUID:BOX", d, ""));
  EXPECT_EQ(d->ID, box);
  EXPECT_TRUE(Logged("Found device with UUID: UUID:BOX [Box] on IP 10.0.0.99", LOG_INFO));
  EXPECT_EQ(Row("IPAddress", box), "10.0.0.99");

  // All three keys given and no UUID match: never by MAC or IP alone.
  d.reset();
  EXPECT_FALSE(m_db->GetDeviceDB("10.0.0.5", "AA:00:00:00:00:05", "uuid:other", d, "0"));
  EXPECT_EQ(d, nullptr);

  // Definition "0": a row found by MAC counts only when its own definition is "0".
  EXPECT_TRUE(m_db->GetDeviceDB("10.0.0.55", "aa:00:00:00:00:05", "", d, "0"));
  EXPECT_EQ(d->ID, tv);
  EXPECT_TRUE(Logged("Checking: 0, 0", LOG_INFO));
  EXPECT_EQ(Row("IPAddress", tv), "10.0.0.55");
  d.reset();
  EXPECT_FALSE(m_db->GetDeviceDB("10.0.0.77", "AA:00:00:00:00:06", "", d, "0"));
  EXPECT_EQ(d, nullptr);

  // IP, MAC and a named definition.
  EXPECT_TRUE(m_db->GetDeviceDB("10.0.0.99", "AA:00:00:00:00:06", "", d, "12"));
  EXPECT_TRUE(Logged("Found device (12) with UUID:  [Box] on IP 10.0.0.99 and MAC AA:00:00:00:00:06", LOG_INFO));

  // By IP only: found, and the address is not written.
  const int before = Changes();
  EXPECT_TRUE(m_db->GetDeviceDB("10.0.0.55", "", "", d, ""));
  EXPECT_EQ(d->ID, tv);
  EXPECT_TRUE(Logged("Found device with IP: 10.0.0.55 [TV]", LOG_INFO));
  EXPECT_EQ(Changes(), before);
  EXPECT_TRUE(Logged("10.0.0.55, ,  []: 0", LOG_INFO));
}

// A device with a UUID never takes the row of another UUID found by its
// address or MAC (a renderer beside a server on one machine); a row without a
// UUID, or a look-up without one, still matches there.
TEST_F(DevicesTest, AnotherUuidOnTheSameAddressIsADeviceOfItsOwn) {
  const int64_t server = Add("10.0.0.9", "AA:00:00:00:00:09", "uuid:server", "12", "Server");
  ASSERT_GT(server, 0);
  const struct {
    const char* mac;
    const char* uuid;
    const char* definition;
    bool found;
  } cases[] = {
      {"", "uuid:renderer", "", false},  {"AA:00:00:00:00:09", "uuid:renderer", "12", false},
      {"", "uuid:renderer", "12", false}, {"", "UUID:SERVER", "", true},
      {"", "", "", true},                 {"AA:00:00:00:00:09", "", "12", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mac) + " " + c.uuid + " " + c.definition);
    std::unique_ptr<CDBDevice> d;
    EXPECT_EQ(m_db->GetDeviceDB("10.0.0.9", c.mac, c.uuid, d, c.definition), c.found);
    EXPECT_EQ(d != nullptr, c.found);
    if (d) {
      EXPECT_EQ(d->ID, server);
    }
  }
  // Added, the renderer gets a row of its own.
  const int64_t renderer = Add("10.0.0.9", "", "uuid:renderer", "0", "Renderer");
  EXPECT_GT(renderer, 0);
  EXPECT_NE(renderer, server);
}

// A client stored unbound under its address, now identified as a named
// definition: the row is bound and keeps its other settings; no new row.
TEST_F(DevicesTest, AddBindsAnUnboundDevice) {
  const int64_t id = Add("10.0.0.8", "AA:00:00:00:00:08", "", "0", "Unknown device");
  ASSERT_GT(id, 0);
  CRawDB(ConfigPath()).Exec("UPDATE Devices SET DeviceRating=4, SubtitlesSize=20 WHERE ID=" + std::to_string(id));
  EXPECT_EQ(Add("10.0.0.8", "AA:00:00:00:00:08", "", "12", "Living room TV"), id);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Row("DeviceDefinition||'|'||DeviceFriendlyName||'|'||DeviceRating||'|'||SubtitlesSize", id),
            "12|Living room TV|4|20");
  EXPECT_TRUE(Logged("Device exists: " + std::to_string(id) + ", 0 [Unknown device]", LOG_FINE));
  EXPECT_TRUE(Logged("Updating device: " + std::to_string(id) + " to 12 [Living room TV]", LOG_FINE));
  // Already bound: found again, left as it is.
  EXPECT_EQ(Add("10.0.0.8", "AA:00:00:00:00:08", "", "13", "Other"), id);
  EXPECT_EQ(Row("DeviceDefinition", id), "12");
}

TEST_F(DevicesTest, UpdateWritesSettingsButNotKeys) {
  const int64_t id = Add("10.0.0.9", "AA:00:00:00:00:09", "uuid:n", "0", "Old");
  std::unique_ptr<CDBDevice> d;
  ASSERT_TRUE(m_db->GetDevice(id, d) && d);
  d->IPAddress = "1.1.1.1";
  d->MACAddress = "FF";
  d->ThumbnailID = 9;
  d->DeviceFriendlyName = "New";
  d->BlockEnabled = true;
  d->BlockStart = 0.25;
  d->Advanced = 1;
  d->AutoTranscode = true;
  m_db->UpdateDevice(*d);
  EXPECT_EQ(Row("IPAddress||'|'||MACAddress||'|'||ThumbnailID||'|'||DeviceFriendlyName||'|'||BlockEnabled||'|'||"
                "BlockStart||'|'||Advanced",
                id),
            "10.0.0.9|AA:00:00:00:00:09|0|New|1|0.25|1");
  std::vector<std::unique_ptr<CDBDevice>> list;
  list.push_back(std::make_unique<CDBDevice>());  // nothing is cleared first
  m_db->GetAutoTranscodeDevices(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->ID, id);
}

// Local hour and minute as an OLE date (on day 0).
double At(int hour, int minute) {
  return (hour * 60 + minute) / 1440.0;
}

vxm::COleDateTime Clock(int hour, int minute, int second) {
  vxm::COleDateTime t;
  t.year = 2026, t.month = 12, t.day = 17, t.hour = hour, t.minute = minute, t.second = second;
  t.valid = true;
  return t;
}

TEST(DeviceWindows, DailyWindowTable) {
  struct Case {
    int fromH, fromM, toH, toM;
    int h, m, s;
    bool inside;
  };
  const Case cases[] = {
      {22, 0, 6, 0, 22, 0, 0, true},    {22, 0, 6, 0, 23, 30, 0, true},  {22, 0, 6, 0, 2, 0, 0, true},
      {22, 0, 6, 0, 6, 0, 0, true},     {22, 0, 6, 0, 6, 0, 1, false},   {22, 0, 6, 0, 21, 59, 59, false},
      {8, 0, 8, 0, 8, 0, 0, true},      {8, 0, 8, 0, 8, 0, 1, false},    {8, 0, 8, 0, 7, 59, 59, false},
      // An end earlier than the start in minutes crosses midnight too.
      {22, 30, 22, 10, 23, 0, 0, true}, {22, 30, 22, 10, 3, 0, 0, true}, {22, 30, 22, 10, 22, 10, 0, true},
      {22, 30, 22, 10, 22, 20, 0, false}, {22, 30, 22, 10, 22, 30, 0, true},
      {9, 15, 17, 45, 9, 14, 59, false}, {9, 15, 17, 45, 12, 0, 0, true}, {9, 15, 17, 45, 17, 45, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CDBFuncs::IsInDailyWindow(At(c.fromH, c.fromM), At(c.toH, c.toM), Clock(c.h, c.m, c.s)), c.inside)
        << c.fromH << ":" << c.fromM << "-" << c.toH << ":" << c.toM << " at " << c.h << ":" << c.m << ":" << c.s;
  EXPECT_FALSE(CDBFuncs::IsInDailyWindow(At(0, 0), At(23, 59), vxm::COleDateTime()));  // no valid now
}

TEST_F(DevicesTest, BlockingAndParentalLevel) {
  CDBDevice d;
  d.DeviceUUID = "uuid:kid-tv";
  d.BlockStart = At(22, 0);
  d.BlockEnd = At(6, 0);
  EXPECT_FALSE(CDBFuncs::IsDeviceBlocked(&d, Clock(23, 0, 0)));  // not enabled
  d.BlockEnabled = true;
  EXPECT_TRUE(CDBFuncs::IsDeviceBlocked(&d, Clock(23, 0, 0)));
  EXPECT_TRUE(Logged("Device uuid:kid-tv blocked from 22:00:00 to 06:00:00", LOG_INFO));
  EXPECT_FALSE(CDBFuncs::IsDeviceBlocked(&d, Clock(12, 0, 0)));
  EXPECT_FALSE(CDBFuncs::IsDeviceBlocked(nullptr, Clock(23, 0, 0)));

  d.DeviceRating = 4;
  d.AltRating = 2;
  d.AltRatingStart = At(18, 0);
  d.AltRatingEnd = At(20, 30);
  EXPECT_EQ(CDBFuncs::GetDeviceParentalLevel(&d, Clock(19, 0, 0)), 4);  // not enabled
  d.AltRatingEnabled = true;
  EXPECT_EQ(CDBFuncs::GetDeviceParentalLevel(&d, Clock(19, 0, 0)), 2);
  EXPECT_EQ(CDBFuncs::GetDeviceParentalLevel(&d, Clock(21, 0, 0)), 4);
  EXPECT_EQ(CDBFuncs::GetDeviceParentalLevel(nullptr, Clock(19, 0, 0)), 0);
}

}  // namespace
