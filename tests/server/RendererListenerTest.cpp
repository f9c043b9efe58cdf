// The renderer listener against a real configuration database: which devices
// get a row, how a known row is refreshed, when the icon is fetched, and the
// transport actions kept from AVTransport events.
#include "core/devices/DBMediaServerListener.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "support/TestEnv.h"

namespace {

// Every device in these tests carries this one UUID, so a second announcement refers to the same
// row unless the row is deleted in between.
constexpr const char* kUuid = "5a6b7c8d-0000-4000-8000-00000000abcd";

// Feeds made-up devices straight to the listener and reads the result back from the configuration
// database. No network is involved: the icon fetcher is replaced by one that only notes what it
// was asked for.
class RendererListenerTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    ASSERT_TRUE(CDBConfig::GetDB(true, true)->IsOpen());
    m_devices = std::make_unique<CDevices>();
    ASSERT_TRUE(m_devices->Loaded);
    m_listener = std::make_unique<CDBMediaServerListener>(*m_devices, true);
    // Each request is kept as the URL and the row ID, and 0 is returned without fetching. The
    // lambda writes to this fixture, so the listener must not outlive it.
    m_listener->SetIconFetcher([this](const std::string& url, int64_t id) {
      m_fetched.emplace_back(url, id);
      return 0;
    });
  }
  void TearDown() override {
    // The listener refers to the devices, so it is released before them, and the database is
    // closed after both.
    m_listener.reset();
    m_devices.reset();
    CDBConfig::CloseDB(true);
    CTestEnv::TearDown();
  }
  // The icon's default URL is relative, so the listener has to resolve it against url_base. An
  // empty service ID gives a device without services, and an empty icon URL one without icons.
  static CUpnpDeviceRef Renderer(const std::string& serviceId, const std::string& iconUrl = "/icon.png") {
    auto device = std::make_shared<CUpnpDevice>();
    device->uuid = kUuid;
    device->friendly_name = "Living Room";
    device->manufacturer = "Maker";
    device->model_name = "Player 1";
    device->description_url = "http://10.254.1.2:49494/description.xml";
    device->url_base = device->description_url;
    device->local_address = "10.254.1.1";
    if (!serviceId.empty())
      device->AddService(std::make_unique<CUpnpService>("urn:schemas-upnp-org:service:X:1", serviceId, "X"));
    if (!iconUrl.empty())
      device->AddIcon(CUpnpIcon{"image/png", 64, 64, 24, iconUrl, ""});
    return device;
  }
  // The result of the lookup isn't looked at. When no row is found the pointer stays null, and
  // that is what the tests check.
  std::unique_ptr<CDBDevice> Row() {
    std::unique_ptr<CDBDevice> row;
    CDBConfig::GetDB(true, false)->GetDeviceByUUID(kUuid, row);
    return row;
  }

  std::unique_ptr<CDevices> m_devices;
  std::unique_ptr<CDBMediaServerListener> m_listener;
  std::vector<std::pair<std::string, int64_t>> m_fetched;
};

TEST_F(RendererListenerTest, TakesDevicesThatPlayButNoMediaServer) {
  struct SCase {
    const char* serviceId;
    bool recorded;
  };
  // Either AVTransport or RenderingControl is enough on its own. ConnectionManager alone isn't,
  // nor is a device without any service.
  const SCase cases[] = {{"urn:upnp-org:serviceId:AVTransport", true},
                         {"urn:upnp-org:serviceId:RenderingControl", true},
                         {"urn:upnp-org:serviceId:ContentDirectory", false},
                         {"urn:upnp-org:serviceId:ConnectionManager", false},
                         {"urn:upnp-org:serviceId:SomethingElse", false},
                         {"", false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.serviceId);
    m_listener->OnDeviceAdded(Renderer(c.serviceId));
    auto row = Row();
    ASSERT_EQ(row != nullptr, c.recorded);
    if (!row)
      continue;
    EXPECT_EQ(row->IPAddress, "10.254.1.2");
    EXPECT_EQ(row->DeviceFriendlyName, "Living Room");
    EXPECT_EQ(row->DeviceModel, "Player 1");
    EXPECT_TRUE(row->DeviceAccess);
    ASSERT_EQ(m_fetched.size(), 1u);
    // "/icon.png" resolved against the description's URL keeps the host and port 49494 and
    // replaces the path.
    EXPECT_EQ(m_fetched[0].first, "http://10.254.1.2:49494/icon.png");
    EXPECT_EQ(m_fetched[0].second, row->ID);
    // All cases share the UUID, so a row left from RenderingControl would make the
    // ContentDirectory case look recorded. The noted fetches are cleared too, because each
    // recorded case expects exactly one.
    sqlite3_exec(CDBConfig::GetDB(true, false)->Handle(), "DELETE FROM Devices", nullptr, nullptr, nullptr);
    m_fetched.clear();
  }
}

TEST_F(RendererListenerTest, OwnDevicesAreNotRecorded) {
  m_listener->IgnoreDevice(kUuid);
  m_listener->OnDeviceAdded(Renderer("urn:upnp-org:serviceId:AVTransport"));
  EXPECT_FALSE(Row());
  EXPECT_TRUE(m_fetched.empty());
}

TEST_F(RendererListenerTest, KnownRowIsRefreshedAndKeepsItsPicture) {
  m_listener->OnDeviceAdded(Renderer("urn:upnp-org:serviceId:AVTransport"));
  auto row = Row();
  ASSERT_TRUE(row);
  // The stored name is changed to something the device doesn't announce. Finding "Living Room"
  // again then proves that the second announcement rewrote the row.
  row->DeviceFriendlyName = "dEFAULT dEVICE";
  CDBConfig::GetDB(true, false)->UpdateDevice(*row);
  CDBConfig::GetDB(true, false)->SetItemThumbnail(row->ID, 3, 42);
  // Drops the fetch made by the first announcement, when there was no thumbnail yet; otherwise the
  // final check would see it.
  m_fetched.clear();
  m_listener->OnDeviceAdded(Renderer("urn:upnp-org:serviceId:AVTransport"));
  EXPECT_EQ(Row()->DeviceFriendlyName, "Living Room");
  EXPECT_TRUE(m_fetched.empty());  // it has a thumbnail already
}

TEST_F(RendererListenerTest, IconOnlyFromTheAnnouncingHost) {
  // The three hosts fail in different ways: another address, a name that merely begins with the
  // right address, and the right address behind a user name. A plain prefix comparison would let
  // the second one through.
  for (const char* url : {"http://10.254.1.9/icon.png", "http://10.254.1.2.example/icon.png",
                          "http://user@10.254.1.2/icon.png"}) {
    m_listener->OnDeviceAdded(Renderer("urn:upnp-org:serviceId:AVTransport", url));
    EXPECT_TRUE(m_fetched.empty()) << url << " " << (m_fetched.empty() ? "" : m_fetched[0].first);
  }
}

TEST_F(RendererListenerTest, TransportActionsOnlyAddBits) {
  // Names are matched whatever their case and with or without a blank after the comma. Play and
  // Stop make 5, as the event below shows, and 5 | 4 is still 5, so Seek adds no further bit here.
  EXPECT_EQ(CDBMediaServerListener::ActionBits("Play, stop,Seek"), 5 | 4);
  EXPECT_EQ(CDBMediaServerListener::ActionBits("PAUSE"), 2);
  EXPECT_EQ(CDBMediaServerListener::ActionBits(""), 0);

  auto device = Renderer("urn:upnp-org:serviceId:AVTransport");
  m_listener->OnDeviceAdded(device);
  // This refers to a service owned by the device, which the local pointer keeps alive until the
  // end of the test.
  CUpnpService& transport = *device->Services().front();
  m_listener->OnEventNotify(transport, {{"CurrentTransportActions", "Play, Stop"}});
  EXPECT_EQ(Row()->ActionsMask, 5);
  // The second event names only Pause, yet the earlier bits stay: 5 | 2 = 7. A mask that was
  // replaced would read 2.
  m_listener->OnEventNotify(transport, {{"CurrentTransportActions", "Pause"}});
  EXPECT_EQ(Row()->ActionsMask, 7);
}

}  // namespace
