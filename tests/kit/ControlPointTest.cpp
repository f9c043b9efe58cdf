// The control point on vxm1 finding the test device on vxm0: description,
// actions (direct and through the listener), events, byebye and expiry,
// and the bound on the service descriptions read.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "kit/ControlPoint.h"
#include "kit/HttpServer.h"
#include "kit/LogManager.h"
#include "kit/Uuid.h"
#include "support/ContextSwitches.h"
#include "support/NetNs.h"
#include "UpnpTestDevice.h"

namespace {

using namespace std::chrono_literals;

// Records what the control point reports.
class CRecorder : public CControlPointListener {
public:
  int OnDeviceAdded(const CUpnpDeviceRef& device) override { return Add("added " + device->uuid, device); }
  int OnDeviceRemoved(const CUpnpDeviceRef& device) override { return Add("removed " + device->uuid, device); }
  int OnActionResponse(int result, const CUpnpDeviceRef& device, CSoapAction& action, void* user_data) override {
    return Add("action " + action.Name() + " " + std::to_string(result) + " " + action.GetArgumentValue("Reply") +
                   (user_data == this ? " mine" : ""),
               device);
  }
  bool WantsEvents(const CUpnpDeviceRef&) override { return false; }  // subscribes itself
  int OnEventNotify(CUpnpService& service, const std::vector<std::pair<std::string, std::string>>& vars) override {
    std::string text = "event " + service.Device()->uuid;
    for (const auto& [name, value] : vars) text += " " + name + "=" + value;
    return Add(text, nullptr);
  }
  // Waits (bounded) for a record starting with `prefix`; returns it or "".
  std::string WaitFor(const std::string& prefix, std::chrono::milliseconds limit = 6000ms) {
    std::unique_lock lock(m_lock);
    std::string found;
    m_cond.wait_for(lock, limit, [&] {
      for (size_t i = m_seen; i < m_records.size(); ++i) {
        if (m_records[i].rfind(prefix, 0) == 0) {
          found = m_records[i];
          m_seen = i + 1;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  CUpnpDeviceRef last;

private:
  int Add(std::string text, const CUpnpDeviceRef& device) {
    std::lock_guard lock(m_lock);
    if (device)
      last = device;
    m_records.push_back(std::move(text));
    m_cond.notify_all();
    return 0;
  }
  std::mutex m_lock;
  std::condition_variable m_cond;
  std::vector<std::string> m_records;
  size_t m_seen = 0;
};

// On vxm1; `search` false: the control point only listens. `bounded` keeps
// the per-address bounds, which the whole suite announcing from the same two
// addresses at once would otherwise reach.
CControlPoint::Options CpOptions(bool search = true, bool bounded = false) {
  CControlPoint::Options options;
  options.addresses = {vxmtest::kAddrB};
  options.mx = 1;
  options.housekeeping = 200ms;
  if (!search)
    options.search_target = "";
  if (!bounded) {
    options.max_devices_per_address = 64;
    options.new_devices_per_minute = 1000;
  }
  return options;
}

// The head of an ssdp:alive NOTIFY, without USN and LOCATION.
const std::string kAliveHead = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\n"
                               "NTS: ssdp:alive\r\nCACHE-CONTROL: max-age=60\r\n";

// Sends each datagram to the SSDP group from vxm0, as a device there would
// (from `source`, an address of this machine, when given).
void SendFromDeviceSide(const std::vector<std::string>& datagrams, const char* source = vxmtest::kAddrA) {
  CUdpSocket sender;
  ASSERT_EQ(sender.Open(source, 0, false), 0);
  ASSERT_EQ(sender.SetMulticastInterface(vxmtest::kAddrA, 2, false), 0);
  for (const std::string& datagram : datagrams) sender.SendTo(datagram, "239.255.255.250", 1900);
}

}  // namespace

TEST(ControlPoint, FindsCallsSubscribesAndLosesTheDevice) {
  VXM_REQUIRE_NETNS();
  upnptest::CTestDevice device(upnptest::FastOptions(vxmtest::kAddrA));
  ASSERT_EQ(device.Start(), KIT_SUCCESS);
  CRecorder recorder;
  CControlPoint cp(CpOptions());
  cp.AddListener(&recorder);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);

  ASSERT_EQ(recorder.WaitFor("added " + device.uuid), "added " + device.uuid);
  CUpnpDeviceRef found = cp.FindDevice(device.uuid);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->friendly_name, "Test Media");
  EXPECT_EQ(found->manufacturer, "Vexmira Test");
  EXPECT_EQ(found->model_name, "Test Model");
  EXPECT_EQ(found->device_type, upnptest::kDeviceType);
  EXPECT_EQ(found->url_base, device.DescriptionUrl(vxmtest::kAddrA));
  EXPECT_EQ(found->local_address, vxmtest::kAddrB);
  EXPECT_EQ(found->GetIconUrl("image/png"), "http://10.254.1.1:" + std::to_string(device.Port()) + "/icon/48x48.png");
  CUpnpService* service = found->FindServiceById(upnptest::kServiceId);
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(service->HasScpd());
  EXPECT_EQ(found->FindServiceByType("urn:schemas-upnp-org:service:ContentDirectory:*"), service);

  // A direct call and one through the listener.
  auto action = cp.CreateAction(found, upnptest::kServiceType, "Echo");
  ASSERT_TRUE(action);
  action->SetArgumentValue("Text", "hi");
  action->SetArgumentValue("Count", "4");
  ASSERT_EQ(cp.CallAction(found, *action), KIT_SUCCESS);
  EXPECT_EQ(action->GetArgumentValue("Reply"), "hi/4");
  auto failing = cp.CreateAction(found, upnptest::kServiceType, "Fail");
  EXPECT_EQ(cp.CallAction(found, *failing), KIT_FAILURE);
  EXPECT_EQ(failing->ErrorCode(), 501);
  EXPECT_FALSE(cp.CreateAction(found, upnptest::kServiceType, "Nope"));
  auto queued = cp.CreateAction(found, upnptest::kServiceType, "Echo");
  queued->SetArgumentValue("Text", "q");
  queued->SetArgumentValue("Count", "1");
  ASSERT_EQ(cp.InvokeAction(found, std::move(queued), &recorder), KIT_SUCCESS);
  EXPECT_EQ(recorder.WaitFor("action "), "action Echo 0 q/1 mine");

  // Events: the initial one, then a change.
  ASSERT_EQ(cp.Subscribe(found, *service), KIT_SUCCESS);
  EXPECT_EQ(recorder.WaitFor("event " + device.uuid), "event " + device.uuid + " SystemUpdateID=0 ContainerUpdateIDs=");
  device.FindServiceById(upnptest::kServiceId)->SetStateVariable("SystemUpdateID", "9");
  EXPECT_EQ(recorder.WaitFor("event " + device.uuid), "event " + device.uuid + " SystemUpdateID=9");
  std::string value;
  EXPECT_TRUE(service->GetStateVariableValue("SystemUpdateID", value));
  EXPECT_EQ(value, "9");

  // byebye removes it.
  device.Stop();
  EXPECT_EQ(recorder.WaitFor("removed " + device.uuid), "removed " + device.uuid);
  EXPECT_FALSE(cp.FindDevice(device.uuid));
  cp.RemoveListener(&recorder);
  cp.Stop();
}

TEST(ControlPoint, ForgetsADeviceWhoseAnnouncementsExpire) {
  VXM_REQUIRE_NETNS();
  auto options = upnptest::FastOptions(vxmtest::kAddrA);
  options.max_age = 2;
  options.ssdp.alive_interval = 60000ms;  // announces once, then stays silent
  upnptest::CTestDevice device(options);
  ASSERT_EQ(device.Start(), KIT_SUCCESS);
  CRecorder recorder;
  CControlPoint cp(CpOptions());
  cp.AddListener(&recorder);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  ASSERT_EQ(recorder.WaitFor("added " + device.uuid), "added " + device.uuid);
  const auto added = std::chrono::steady_clock::now();
  EXPECT_EQ(recorder.WaitFor("removed " + device.uuid), "removed " + device.uuid);
  EXPECT_GE(std::chrono::steady_clock::now() - added, 1000ms);
  cp.RemoveDevice(device.uuid);  // already gone: nothing happens
  cp.Stop();
}

// With a device found and nothing due for a while (its expiry, the next
// search, a renewal) the control point's thread sleeps: it looks at nothing
// on a period.
TEST(ControlPoint, SleepsWhileNothingIsDue) {
  VXM_REQUIRE_NETNS();
  auto options = upnptest::FastOptions(vxmtest::kAddrA);
  options.ssdp.alive_interval = 60000ms;
  upnptest::CTestDevice device(options);
  ASSERT_EQ(device.Start(), KIT_SUCCESS);
  CRecorder recorder;
  CControlPoint cp(CpOptions());
  cp.AddListener(&recorder);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  ASSERT_EQ(recorder.WaitFor("added " + device.uuid), "added " + device.uuid);
  std::this_thread::sleep_for(1500ms);  // the search's late answers
  const long before = vxmtest::ThreadSwitches("UPnP control");
  std::this_thread::sleep_for(2000ms);
  EXPECT_LE(vxmtest::ThreadSwitches("UPnP control") - before, 2);  // an announcement of the device may fall in
  EXPECT_EQ(cp.GetDevices().size(), 1u);
  cp.RemoveListener(&recorder);
  cp.Stop();
}

TEST(ControlPoint, IgnoresMalformedAndForeignAnnouncements) {
  VXM_REQUIRE_NETNS();
  CRecorder recorder;
  CControlPoint cp(CpOptions(false));
  cp.AddListener(&recorder);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  const std::string& notify = kAliveHead;
  SendFromDeviceSide({"", "garbage\r\n\r\n", std::string(9000, 'N'),
                      notify + "USN: uuid:x::upnp:rootdevice\r\nLOCATION: http://192.0.2.7/d.xml\r\n\r\n",  // foreign host
                      notify + "USN: uuid:y::upnp:rootdevice\r\nLOCATION: ftp://10.254.1.1/d.xml\r\n\r\n",
                      notify + "USN: nouuid\r\nLOCATION: http://10.254.1.1:1/d.xml\r\n\r\n",
                      notify + "USN: uuid:z::upnp:rootdevice\r\nLOCATION: http://10.254.1.1:1/d.xml\r\n\r\n"});  // nothing there
  for (const char* uuid : {"x", "y", "z"}) {
    EXPECT_EQ(recorder.WaitFor(std::string("added ") + uuid, 300ms), "");
    EXPECT_FALSE(cp.FindDevice(uuid));
  }
  cp.Stop();
}

// Counts the requests it gets; serves `body` at every path ("" for 404).
class CCountingHost : public CHttpRequestHandler {
public:
  explicit CCountingHost(std::function<std::string(const std::string& path)> body = nullptr)
      : m_body(std::move(body)) {}
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override {
    {
      std::lock_guard lock(m_lock);
      m_paths.push_back(request.Path());
    }
    const std::string body = m_body ? m_body(request.Path()) : "";
    if (body.empty())
      return KIT_ERROR_NO_SUCH_ITEM;
    response.SetBody(body);
    return KIT_SUCCESS;
  }
  size_t Count(const std::string& prefix = "/") {
    std::lock_guard lock(m_lock);
    return std::count_if(m_paths.begin(), m_paths.end(), [&](const std::string& p) { return p.rfind(prefix, 0) == 0; });
  }

private:
  std::function<std::string(const std::string&)> m_body;
  std::mutex m_lock;
  std::vector<std::string> m_paths;
};

std::unique_ptr<CHttpServer> Serve(CHttpRequestHandler& handler, const char* address) {
  CHttpServer::Options http;
  http.address = CSocketAddress(address, 0);
  // Every control point of the suite that hears an announcement reads it
  // from the same two client addresses.
  http.maxConnectionsPerClient = http.maxConnections;
  auto server = std::make_unique<CHttpServer>(handler, http);
  return server->Start() == KIT_SUCCESS ? std::move(server) : nullptr;
}

// Announcements whose descriptions send the control point to a third host or
// to loopback (service URLs, a URLBase) reach neither; its own host is asked.
// A flood of new devices from one address has at most eight tracked. The
// devices announce from an address of their own, which the devices of other
// tests running meanwhile do not use.
TEST(ControlPoint, AsksOnlyTheAnnouncingHostAndBoundsTheDevicesOfAnAddress) {
  constexpr const char* kDeviceAddress = "10.254.1.119";
  VXM_REQUIRE_NETNS();
  CCountingHost third, loopback;
  auto thirdServer = Serve(third, "10.254.1.100");
  auto loopbackServer = Serve(loopback, "127.0.0.1");
  ASSERT_TRUE(thirdServer && loopbackServer);
  const std::string thirdUrl = "http://" + thirdServer->BoundAddress().ToString();
  const std::string loopbackUrl = "http://" + loopbackServer->BoundAddress().ToString();
  auto service = [](const std::string& name, const std::string& base) {
    return "<service><serviceType>urn:x:service:" + name + ":1</serviceType><serviceId>urn:x:serviceId:" + name +
           "</serviceId><SCPDURL>" + base + "/" + name + ".xml</SCPDURL><controlURL>" + base + "/c" + name +
           "</controlURL><eventSubURL>" + base + "/e" + name + "</eventSubURL></service>";
  };
  // "/<kind>/<udn>.xml": a description whose second service is elsewhere.
  CCountingHost device([&](const std::string& path) -> std::string {
    if (path.find("/scpd/") == 0)
      return upnptest::TestScpd();
    const size_t slash = path.find('/', 1);
    if (slash == std::string::npos)
      return "";
    const std::string kind = path.substr(1, slash - 1);
    const std::string udn = path.substr(slash + 1, path.size() - slash - 5);
    const std::string elsewhere = kind == "foreign" ? thirdUrl : "";
    const std::string urlBase = kind == "loopback" ? "<URLBase>" + loopbackUrl + "/</URLBase>" : "";
    return "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">" + urlBase +
           "<device><deviceType>urn:x:device:Renderer:1</deviceType><UDN>uuid:" + udn + "</UDN><serviceList>" +
           service("Own", "/scpd") + service("Other", elsewhere.empty() ? "scpd" : elsewhere + "/scpd") +
           "</serviceList></device></root>";
  });
  auto deviceServer = Serve(device, kDeviceAddress);
  ASSERT_TRUE(deviceServer);
  CRecorder recorder;
  CControlPoint cp(CpOptions(false, true));
  cp.AddListener(&recorder);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  auto announce = [&](const std::string& kind, const std::string& udn) {
    return kAliveHead + "USN: uuid:" + udn + "::upnp:rootdevice\r\nLOCATION: http://" +
           deviceServer->BoundAddress().ToString() + "/" + kind + "/" + udn + ".xml\r\n\r\n";
  };

  for (const char* kind : {"foreign", "loopback"}) {
    const std::string udn = CUuid::Generate();
    SendFromDeviceSide({announce(kind, udn)}, kDeviceAddress);
    ASSERT_EQ(recorder.WaitFor("added " + udn), "added " + udn) << kind;
    CUpnpDeviceRef found = cp.FindDevice(udn);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->FindServiceById("urn:x:serviceId:Own")->HasScpd()) << kind;
    EXPECT_EQ(found->FindServiceById("urn:x:serviceId:Other")->ControlUrl().find(kDeviceAddress),
              kind == std::string("foreign") ? std::string::npos : 7u)
        << kind;
  }
  EXPECT_EQ(third.Count(), 0u);
  EXPECT_EQ(loopback.Count(), 0u);

  // Thirty new devices at once from the same address: with the two above,
  // eight are tracked. (Control points and devices of other tests run here
  // too, so the reads are not counted and only this flood's additions are.)
  std::vector<std::string> flood;
  for (int i = 0; i < 30; ++i) flood.push_back(announce("own", "flood-" + CUuid::Generate()));
  SendFromDeviceSide(flood, kDeviceAddress);
  for (int i = 0; i < 6; ++i) EXPECT_NE(recorder.WaitFor("added flood-"), "") << i;
  EXPECT_EQ(recorder.WaitFor("added flood-", 1000ms), "");
  size_t fromDevice = 0;
  for (const CUpnpDeviceRef& found : cp.GetDevices())
    fromDevice += found->description_url.find(kDeviceAddress) != std::string::npos;
  EXPECT_EQ(fromDevice, 8u);
  cp.Stop();
}

// Eight addresses announcing eight devices each fill the table of 64; a
// renderer from a ninth address is read all the same: a device of an address
// holding most gives way to it.
TEST(ControlPoint, AFullTableGivesWayToAnAddressHoldingFewer) {
  VXM_REQUIRE_NETNS();
  CCountingHost host([](const std::string& path) -> std::string {
    if (path.find("/scpd/") == 0)
      return upnptest::TestScpd();
    const std::string udn = path.substr(1, path.size() - 5);
    return "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>urn:x:device:Renderer:1</deviceType>"
           "<UDN>uuid:" + udn + "</UDN><serviceList><service><serviceType>urn:x:service:Own:1</serviceType>"
           "<serviceId>urn:x:serviceId:Own</serviceId><SCPDURL>/scpd/Own.xml</SCPDURL><controlURL>/c</controlURL>"
           "<eventSubURL>/e</eventSubURL></service></serviceList></device></root>";
  });
  std::vector<std::string> sources;
  std::vector<std::unique_ptr<CHttpServer>> servers;
  for (int i = 0; i < 9; ++i) {
    sources.push_back("10.254.1." + std::to_string(101 + i));
    servers.push_back(Serve(host, sources.back().c_str()));
    ASSERT_TRUE(servers.back());
  }
  CRecorder recorder;
  CControlPoint cp(CpOptions(false, true));
  cp.AddListener(&recorder);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  const auto announce = [&](int source, const std::string& udn) {
    const std::string datagram = kAliveHead + "USN: uuid:" + udn + "::upnp:rootdevice\r\nLOCATION: http://" +
                                 servers[static_cast<size_t>(source)]->BoundAddress().ToString() + "/" + udn +
                                 ".xml\r\n\r\n";
    SendFromDeviceSide({datagram}, sources[static_cast<size_t>(source)].c_str());
  };
  std::vector<std::string> udns;
  for (int i = 0; i < 64; ++i) udns.push_back("full-" + CUuid::Generate());
  // Announced again until all are read (a burst of datagrams may lose some).
  for (int round = 0; round < 10 && cp.GetDevices().size() < 64; ++round) {
    for (int i = 0; i < 64; ++i) {
      announce(i / 8, udns[static_cast<size_t>(i)]);
      if (i % 8 == 7) std::this_thread::sleep_for(10ms);
    }
    for (int i = 0; i < 20 && cp.GetDevices().size() < 64; ++i) std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(cp.GetDevices().size(), 64u);
  const std::string renderer = "newcomer-" + CUuid::Generate();
  std::string added;
  for (int round = 0; round < 5 && added.empty(); ++round) {
    announce(8, renderer);
    added = recorder.WaitFor("added " + renderer, 1000ms);
  }
  EXPECT_EQ(added, "added " + renderer);
  const std::vector<CUpnpDeviceRef> devices = cp.GetDevices();
  EXPECT_LE(devices.size(), 64u);
  const auto flood = std::count_if(devices.begin(), devices.end(),
                                   [](const CUpnpDeviceRef& device) { return device->uuid.rfind("full-", 0) == 0; });
  EXPECT_EQ(flood, 63);  // one gave way
  cp.Stop();
}

// A device that answers the first SUBSCRIBE and then never answers a renewal.
class CStuckEvents : public CHttpRequestHandler {
public:
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override {
    if (request.IsMethod("SUBSCRIBE") && request.Headers().Has("SID")) {
      renewing.Set();
      release.Wait(15000ms);
      return KIT_ERROR_TERMINATED;
    }
    response.SetHeader("SID", "uuid:stuck");
    response.SetHeader("TIMEOUT", "Second-2");
    return KIT_SUCCESS;
  }
  CEvent renewing{true};
  CEvent release{true};
};

TEST(ControlPoint, StopDoesNotWaitForARenewalThatHangs) {
  VXM_REQUIRE_NETNS();
  CStuckEvents handler;
  CHttpServer::Options http;
  http.address = CSocketAddress(vxmtest::kAddrA, 0);
  CHttpServer device(handler, http);
  ASSERT_EQ(device.Start(), KIT_SUCCESS);
  auto found = std::make_shared<CUpnpDevice>();
  found->uuid = "stuck";
  found->local_address = vxmtest::kAddrB;
  CUpnpService* service = found->AddService(
      std::make_unique<CUpnpService>(upnptest::kServiceType, upnptest::kServiceId, ""));
  service->SetUrls("", "", "http://" + device.BoundAddress().ToString() + "/evt");

  CControlPoint::Options options = CpOptions(false);
  options.timeout_ms = 10000;
  CControlPoint cp(options);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  ASSERT_EQ(cp.Subscribe(found, *service), KIT_SUCCESS);
  ASSERT_TRUE(handler.renewing.Wait(5000ms));  // renewed after half of the 2 s
  const auto stopping = std::chrono::steady_clock::now();
  cp.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 4000ms);
  handler.release.Set();
  device.Stop();
}

// Answers SUBSCRIBE; counts UNSUBSCRIBE, or with `hang` holds it until released.
class CCancelledEvents : public CHttpRequestHandler {
public:
  explicit CCancelledEvents(bool hang) : m_hang(hang) {}
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override {
    if (request.IsMethod("UNSUBSCRIBE")) {
      ++cancelled;
      if (m_hang) release.Wait(15000ms);
      return m_hang ? KIT_ERROR_TERMINATED : KIT_SUCCESS;
    }
    response.SetHeader("SID", "uuid:" + request.Path());
    response.SetHeader("TIMEOUT", "Second-300");
    return KIT_SUCCESS;
  }
  std::atomic<int> cancelled{0};
  CEvent release{true};

private:
  const bool m_hang;
};

TEST(ControlPoint, StopCancelsSubscriptionsSideBySide) {
  VXM_REQUIRE_NETNS();
  constexpr int kServices = 12;
  CCancelledEvents stuck(true), prompt(false);
  CHttpServer::Options http;
  http.address = CSocketAddress(vxmtest::kAddrA, 0);
  CHttpServer stuckHost(stuck, http), promptHost(prompt, http);
  ASSERT_EQ(stuckHost.Start(), KIT_SUCCESS);
  ASSERT_EQ(promptHost.Start(), KIT_SUCCESS);
  CControlPoint cp(CpOptions(false));
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  std::vector<CUpnpDeviceRef> devices;
  for (CHttpServer* host : {&promptHost, &stuckHost}) {
    auto device = std::make_shared<CUpnpDevice>();
    device->uuid = "cancel-" + std::to_string(devices.size());
    device->local_address = vxmtest::kAddrB;
    for (int i = 0; i < kServices; ++i) {
      CUpnpService* service = device->AddService(std::make_unique<CUpnpService>(
          upnptest::kServiceType, std::string(upnptest::kServiceId) + std::to_string(i), ""));
      service->SetUrls("", "", "http://" + host->BoundAddress().ToString() + "/evt" + std::to_string(i));
      ASSERT_EQ(cp.Subscribe(device, *service), KIT_SUCCESS);
    }
    devices.push_back(device);
  }
  const auto stopping = std::chrono::steady_clock::now();
  cp.Stop();
  // One after another, the stuck device alone would take 12 times 2 s; it is
  // given up after its first silence, and holds up no other device.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 4000ms);
  EXPECT_EQ(prompt.cancelled, kServices);
  EXPECT_EQ(stuck.cancelled, 1);
  stuck.release.Set();
  stuckHost.Stop();
  promptHost.Stop();
}

// A device whose description lists 40 services, 20 on the root and 20 on an
// embedded device. Paths of the service descriptions asked for are recorded.
class CManyServices : public CHttpRequestHandler {
public:
  explicit CManyServices(std::string udn) : m_udn(std::move(udn)) {}
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override {
    if (request.Path() == "/d.xml") {
      response.SetBody("<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>" + Device(m_udn, 0) +
                       "<deviceList><device>" + Device(m_udn + "-e", 20) + "</device></deviceList></device></root>");
      return KIT_SUCCESS;
    }
    // Event subscriptions may follow the descriptions; only description reads count.
    if (request.Path().rfind("/s", 0) == 0) {
      std::lock_guard lock(m_lock);
      m_read.insert(request.Path());
    }
    response.SetBody(upnptest::TestScpd());
    return KIT_SUCCESS;
  }
  std::set<std::string> Read() {
    std::lock_guard lock(m_lock);
    return m_read;
  }

private:
  static std::string Device(const std::string& udn, int first) {
    std::string xml = "<deviceType>urn:x:device:Many:1</deviceType><UDN>uuid:" + udn + "</UDN><serviceList>";
    for (int i = first; i < first + 20; ++i) {
      const std::string n = std::to_string(i);
      xml += "<service><serviceType>urn:x:service:S" + n + ":1</serviceType><serviceId>urn:x:serviceId:S" + n +
             "</serviceId><SCPDURL>/s" + n + ".xml</SCPDURL><controlURL>/c" + n + "</controlURL><eventSubURL>/e" +
             n + "</eventSubURL></service>";
    }
    return xml + "</serviceList>";
  }
  const std::string m_udn;
  std::mutex m_lock;
  std::set<std::string> m_read;
};

TEST(ControlPoint, ReadsAtMost32ServiceDescriptionsPerDevice) {
  VXM_REQUIRE_NETNS();
  auto capture = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(capture);
  const std::string udn = CUuid::Generate();
  CManyServices handler(udn);
  CHttpServer::Options http;
  http.address = CSocketAddress(vxmtest::kAddrA, 0);
  CHttpServer device(handler, http);
  ASSERT_EQ(device.Start(), KIT_SUCCESS);
  CRecorder recorder;
  CControlPoint cp(CpOptions(false));
  cp.AddListener(&recorder);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  SendFromDeviceSide({kAliveHead + "USN: uuid:" + udn + "::upnp:rootdevice\r\nLOCATION: http://" +
                      device.BoundAddress().ToString() + "/d.xml\r\n\r\n"});
  ASSERT_EQ(recorder.WaitFor("added " + udn), "added " + udn);

  // Root services first, then the embedded device's: s0 .. s31 are read, s32 .. s39 not.
  std::set<std::string> expected;
  for (int i = 0; i < 32; ++i) expected.insert("/s" + std::to_string(i) + ".xml");
  EXPECT_EQ(handler.Read(), expected);
  CUpnpDeviceRef found = cp.FindDevice(udn);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->EmbeddedDevices().size(), 1u);
  const auto& embedded = found->EmbeddedDevices()[0]->Services();
  ASSERT_EQ(embedded.size(), 20u);
  EXPECT_TRUE(embedded[11]->HasScpd());
  EXPECT_FALSE(embedded[12]->HasScpd());
  int lines = 0;
  for (const auto& record : capture->Records()) {
    if (record.message.find("Reading 32 of the 40 service descriptions") != std::string::npos) {
      EXPECT_EQ(record.logger, "platinum");
      EXPECT_EQ(record.level, LOG_WARNING);
      ++lines;
    }
  }
  EXPECT_EQ(lines, 1);
  cp.Stop();
  device.Stop();
  CLogManager::Instance().RemoveHandler(capture);
}

namespace {

// A root device restarted on its host (a new description URL there) is read
// again; the same device announced from another host is not; the devices a
// root holds get the local address it was found on.
TEST(ControlPoint, ReadsAgainADeviceThatMovedOnItsHost) {
  constexpr const char* kDeviceAddress = "10.254.1.118";
  constexpr const char* kOtherAddress = "10.254.1.117";
  VXM_REQUIRE_NETNS();
  const std::string udn = CUuid::Generate(), held = CUuid::Generate();
  const auto description = [&](const std::string& path) -> std::string {
    if (path.find(udn) == std::string::npos)
      return "";
    return "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>urn:x:device:Box:1</deviceType>"
           "<UDN>uuid:" + udn + "</UDN><deviceList><device><deviceType>urn:schemas-upnp-org:device:MediaRenderer:1"
           "</deviceType><UDN>uuid:" + held + "</UDN></device></deviceList></device></root>";
  };
  CCountingHost device(description), other(description), restarted(description);
  auto deviceServer = Serve(device, kDeviceAddress);
  auto restartedServer = Serve(restarted, kDeviceAddress);
  auto otherServer = Serve(other, kOtherAddress);
  ASSERT_TRUE(deviceServer && restartedServer && otherServer);
  CRecorder recorder;
  CControlPoint cp(CpOptions(false));
  cp.AddListener(&recorder);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  const auto announce = [&](const CHttpServer& server, const char* from) {
    SendFromDeviceSide({kAliveHead + "USN: uuid:" + udn + "::upnp:rootdevice\r\nLOCATION: http://" +
                        server.BoundAddress().ToString() + "/" + udn + ".xml\r\n\r\n"},
                       from);
  };
  announce(*deviceServer, kDeviceAddress);
  ASSERT_EQ(recorder.WaitFor("added " + udn), "added " + udn);
  CUpnpDeviceRef found = cp.FindDevice(udn);
  ASSERT_TRUE(found && found->EmbeddedDevices().size() == 1u);
  EXPECT_EQ(found->local_address, vxmtest::kAddrB);
  EXPECT_EQ(found->EmbeddedDevices()[0]->local_address, vxmtest::kAddrB);

  // The same device heard from another host: kept as it is.
  announce(*otherServer, kOtherAddress);
  EXPECT_EQ(recorder.WaitFor("removed " + udn, 1000ms), "");
  EXPECT_EQ(cp.FindDevice(udn)->description_url.find(kOtherAddress), std::string::npos);

  // Restarted on another port of its host: forgotten, then read there.
  announce(*restartedServer, kDeviceAddress);
  EXPECT_EQ(recorder.WaitFor("removed " + udn), "removed " + udn);
  EXPECT_EQ(recorder.WaitFor("added " + udn), "added " + udn);
  ASSERT_TRUE(cp.FindDevice(udn));
  EXPECT_NE(cp.FindDevice(udn)->description_url.find(restartedServer->BoundAddress().ToString()), std::string::npos);
  cp.Stop();
}

}  // namespace
