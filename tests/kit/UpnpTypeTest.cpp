// Type and version matching of searched and requested UPnP types.
#include <gtest/gtest.h>

#include "kit/UpnpDevice.h"
#include "kit/UpnpType.h"

TEST(UpnpType, AcceptsTheSameTypeAtOrBelowTheOfferedVersion) {
  const std::string offered = "urn:schemas-upnp-org:service:ContentDirectory:2";
  struct Case {
    const char* wanted;
    bool accepted;
  } cases[] = {
      {"urn:schemas-upnp-org:service:ContentDirectory:2", true},
      {"urn:schemas-upnp-org:service:ContentDirectory:1", true},
      {"urn:schemas-upnp-org:service:ContentDirectory:3", false},
      {"urn:schemas-upnp-org:service:ContentDirectory:0", false},
      {"urn:schemas-upnp-org:service:ContentDirectory:-1", false},
      {"urn:schemas-upnp-org:service:ContentDirectory:x", false},
      {"urn:schemas-upnp-org:service:ContentDirectory:", false},
      {"urn:schemas-upnp-org:service:ContentDirectory", false},
      {"urn:schemas-upnp-org:service:contentdirectory:1", false},
      {"URN:SCHEMAS-UPNP-ORG:SERVICE:CONTENTDIRECTORY:1", false},
      {"urn:schemas-upnp-org:service:ConnectionManager:1", false},
      {"urn:schemas-upnp-org:service:ContentDirectoryX:1", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CUpnpType::Accepts(offered, c.wanted), c.accepted) << c.wanted;
  EXPECT_FALSE(CUpnpType::Accepts("urn:schemas-upnp-org:service:ContentDirectory", offered));
  EXPECT_FALSE(CUpnpType::Accepts("urn:schemas-upnp-org:service:ContentDirectory:x", offered));
}

TEST(UpnpType, DeviceFindsServicesByTypeAndVersion) {
  CUpnpDevice device;
  CUpnpService* cm = device.AddService(std::make_unique<CUpnpService>(
      "urn:schemas-upnp-org:service:ConnectionManager:1", "urn:upnp-org:serviceId:ConnectionManager", ""));
  CUpnpService* cd = device.AddService(std::make_unique<CUpnpService>(
      "urn:schemas-upnp-org:service:ContentDirectory:2", "urn:upnp-org:serviceId:ContentDirectory", ""));
  EXPECT_EQ(device.FindServiceByType("urn:schemas-upnp-org:service:ContentDirectory:1"), cd);
  EXPECT_EQ(device.FindServiceByType("urn:schemas-upnp-org:service:ContentDirectory:*"), cd);
  EXPECT_EQ(device.FindServiceByType("urn:schemas-upnp-org:service:ConnectionManager:*"), cm);
  EXPECT_EQ(device.FindServiceByType("urn:schemas-upnp-org:service:ContentDirectory:3"), nullptr);
  EXPECT_EQ(device.FindServiceByType("urn:schemas-upnp-org:service:contentdirectory:1"), nullptr);
  EXPECT_EQ(device.FindServiceByType("urn:schemas-upnp-org:service:AVTransport:*"), nullptr);
}
