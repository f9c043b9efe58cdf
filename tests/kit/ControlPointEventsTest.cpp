// The control point's own subscriptions: made when a device is found and when
// it comes back, made afresh when a renewal fails or an event was missed;
// LastChange decoded into state variables; actions of a hung device delay no
// other device.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "kit/ControlPoint.h"
#include "kit/Event.h"
#include "kit/HttpServer.h"
#include "kit/LastChange.h"
#include "support/NetNs.h"
#include "UpnpTestDevice.h"

namespace {

using namespace std::chrono_literals;
constexpr const char* kAvTransport = "urn:schemas-upnp-org:service:AVTransport:1";
constexpr const char* kRendering = "urn:schemas-upnp-org:service:RenderingControl:1";

// Records events and action answers as lines.
class CLines : public CControlPointListener {
public:
  bool events = true;
  int OnDeviceAdded(const CUpnpDeviceRef& device) override { return Add("added " + device->uuid); }
  int OnDeviceRemoved(const CUpnpDeviceRef& device) override { return Add("removed " + device->uuid); }
  int OnActionResponse(int result, const CUpnpDeviceRef& device, CSoapAction&, void*) override {
    return Add("action " + device->uuid + " " + std::to_string(result));
  }
  int OnEventNotify(CUpnpService& service, const std::vector<std::pair<std::string, std::string>>& vars) override {
    std::string text = "event " + service.Device()->uuid;
    for (const auto& [name, value] : vars) text += name == "LastChange" ? " LastChange" : " " + name + "=" + value;
    return Add(text);
  }
  bool WantsEvents(const CUpnpDeviceRef&) override { return events; }
  std::string WaitFor(const std::string& prefix, std::chrono::milliseconds limit = 6000ms) {
    std::unique_lock lock(m_lock);
    std::string found;
    m_cond.wait_for(lock, limit, [&] {
      for (size_t i = m_seen; i < m_lines.size(); ++i) {
        if (m_lines[i].rfind(prefix, 0) == 0) {
          found = m_lines[i];
          m_seen = i + 1;
          return true;
        }
      }
      return false;
    });
    return found;
  }

private:
  int Add(std::string line) {
    std::lock_guard lock(m_lock);
    m_lines.push_back(std::move(line));
    m_cond.notify_all();
    return 0;
  }
  std::mutex m_lock;
  std::condition_variable m_cond;
  std::vector<std::string> m_lines;
  size_t m_seen = 0;
};

CControlPoint::Options Listening() {
  CControlPoint::Options options;
  options.addresses = {vxmtest::kAddrB};
  options.search_target = "";
  options.housekeeping = 100ms;
  options.timeout_ms = 10000;
  // The whole suite announces from the same two addresses at once.
  options.max_devices_per_address = 64;
  options.new_devices_per_minute = 1000;
  return options;
}

// A test device whose subscription table has room for the whole suite's
// control points, which subscribe to every device they find from the same
// two addresses.
CDeviceHost::Options RoomyDevice() {
  CDeviceHost::Options options = upnptest::FastOptions(vxmtest::kAddrA);
  options.gena.max_subscriptions = 256;
  options.gena.max_per_address = 64;
  return options;
}

// A hand-made description of a device served by `server`, with one service.
CUpnpDeviceRef FakeDevice(const std::string& uuid, const CHttpServer& server, const char* type) {
  auto device = std::make_shared<CUpnpDevice>();
  device->uuid = uuid;
  device->local_address = vxmtest::kAddrB;
  CUpnpService* service = device->AddService(std::make_unique<CUpnpService>(type, "urn:upnp-org:serviceId:X", ""));
  const std::string base = "http://" + server.BoundAddress().ToString();
  service->SetUrls("", base + "/control", base + "/event");
  return device;
}

// Event side of a renderer: counts SUBSCRIBEs, refuses renewals with 412
// when asked, remembers the last callback and SID.
class CEventDevice : public CHttpRequestHandler {
public:
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override {
    std::lock_guard lock(m_lock);
    if (request.IsMethod("UNSUBSCRIBE")) {
      ++unsubscribes;
      return KIT_SUCCESS;
    }
    if (request.Headers().Has("SID")) {
      ++renewals;
      if (refuseRenewals)
        response.SetStatus(412);
      else
        response.SetHeader("SID", sid);
      response.SetHeader("TIMEOUT", "Second-2");
      return KIT_SUCCESS;
    }
    ++subscribes;
    sid = "uuid:sub-" + std::to_string(subscribes);
    callback = request.Header("CALLBACK");
    callback = callback.substr(1, callback.size() - 2);
    response.SetHeader("SID", sid);
    response.SetHeader("TIMEOUT", "Second-2");
    return KIT_SUCCESS;
  }
  // Sends one event; the HTTP status of the answer.
  int Notify(unsigned seq, const std::string& name, const std::string& value) {
    std::string url, current;
    {
      std::lock_guard lock(m_lock);
      url = callback;
      current = sid;
    }
    CHttpClient client;
    CHttpClient::Request request;
    request.method = "NOTIFY";
    request.url = url;
    request.localAddress = vxmtest::kAddrA;
    request.headers.Set("NT", "upnp:event");
    request.headers.Set("NTS", "upnp:propchange");
    request.headers.Set("SID", current);
    request.headers.Set("SEQ", std::to_string(seq));
    request.headers.Set("Content-Type", "text/xml");
    std::string escaped;
    for (char c : value) escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    request.body = "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><" + name + ">" +
                   escaped + "</" + name + "></e:property></e:propertyset>";
    CHttpClient::Response response;
    return client.Send(request, response) == KIT_SUCCESS ? response.status : -1;
  }
  int Count(const int& counter) {
    std::lock_guard lock(m_lock);
    return counter;
  }

  int subscribes = 0, renewals = 0, unsubscribes = 0;
  bool refuseRenewals = false;
  std::string sid, callback;
  std::mutex m_lock;
};

std::string TransportChange(const std::string& state) {
  return "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/AVT/\"><InstanceID val=\"0\"><TransportState val=\"" +
         state + "\"/><CurrentTransportActions val=\"Play,Stop\"/></InstanceID><InstanceID val=\"1\">"
         "<TransportState val=\"OTHER\"/></InstanceID></Event>";
}

std::string Value(CUpnpService& service, const std::string& name) {
  std::string value;
  service.GetStateVariableValue(name, value);
  return value;
}

// Waits (bounded) until `check` holds.
template <class Check>
bool Eventually(Check check, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace

TEST(ControlPointEvents, SubscribesWhenADeviceIsFoundAndWhenItComesBack) {
  VXM_REQUIRE_NETNS();
  const std::string uuid = CUuid::Generate();
  CLines lines;
  CLines deaf;
  deaf.events = false;
  CControlPoint cp(Listening());
  cp.AddListener(&deaf);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  {
    upnptest::CTestDevice device(RoomyDevice(), uuid);
    ASSERT_EQ(device.Start(), KIT_SUCCESS);
    ASSERT_EQ(deaf.WaitFor("added " + uuid), "added " + uuid);
    EXPECT_EQ(deaf.WaitFor("event", 800ms), "");  // nobody wants events: none asked for
    cp.AddListener(&lines);
    cp.RemoveDevice(uuid);  // found again with the next announcement
    ASSERT_EQ(lines.WaitFor("added " + uuid), "added " + uuid);
    EXPECT_EQ(lines.WaitFor("event " + uuid), "event " + uuid + " SystemUpdateID=0 ContainerUpdateIDs=");
    device.Stop();
    ASSERT_EQ(lines.WaitFor("removed " + uuid), "removed " + uuid);
  }
  upnptest::CTestDevice back(RoomyDevice(), uuid);
  ASSERT_EQ(back.Start(), KIT_SUCCESS);
  ASSERT_EQ(lines.WaitFor("added " + uuid), "added " + uuid);
  EXPECT_EQ(lines.WaitFor("event " + uuid), "event " + uuid + " SystemUpdateID=0 ContainerUpdateIDs=");
  back.FindServiceById(upnptest::kServiceId)->SetStateVariable("SystemUpdateID", "5");
  EXPECT_EQ(lines.WaitFor("event " + uuid), "event " + uuid + " SystemUpdateID=5");
  cp.RemoveListener(&lines);
  cp.RemoveListener(&deaf);
  cp.Stop();
}

TEST(ControlPointEvents, SeqGapsAndFailedRenewalsSubscribeAfreshAndLastChangeIsDecoded) {
  VXM_REQUIRE_NETNS();
  CEventDevice handler;
  CHttpServer::Options http;
  http.address = CSocketAddress(vxmtest::kAddrA, 0);
  CHttpServer server(handler, http);
  ASSERT_EQ(server.Start(), KIT_SUCCESS);
  CUpnpDeviceRef device = FakeDevice("renderer", server, kAvTransport);
  CUpnpService& service = *device->Services()[0];
  CLines lines;
  CControlPoint cp(Listening());
  cp.AddListener(&lines);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  ASSERT_EQ(cp.Subscribe(device, service), KIT_SUCCESS);

  EXPECT_EQ(handler.Notify(0, "LastChange", TransportChange("STOPPED")), 200);
  EXPECT_EQ(lines.WaitFor("event renderer"),
            "event renderer LastChange TransportState=STOPPED CurrentTransportActions=Play,Stop");
  EXPECT_EQ(handler.Notify(1, "LastChange", TransportChange("PLAYING")), 200);
  EXPECT_EQ(lines.WaitFor("event renderer"),
            "event renderer LastChange TransportState=PLAYING CurrentTransportActions=Play,Stop");
  EXPECT_EQ(Value(service, "TransportState"), "PLAYING");
  EXPECT_EQ(Value(service, "CurrentTransportActions"), "Play,Stop");
  // A repeated event is not taken again.
  EXPECT_EQ(handler.Notify(1, "LastChange", TransportChange("STOPPED")), 200);
  EXPECT_EQ(handler.Notify(0, "X", "y"), 200);  // a new initial event is taken
  EXPECT_EQ(lines.WaitFor("event renderer"), "event renderer X=y");
  EXPECT_EQ(Value(service, "TransportState"), "PLAYING");
  // Events 1 and 2 were missed: subscribed afresh.
  EXPECT_EQ(handler.Notify(3, "LastChange", TransportChange("PAUSED_PLAYBACK")), 200);
  EXPECT_TRUE(Eventually([&] { return handler.Count(handler.subscribes) == 2; }));
  EXPECT_EQ(handler.Count(handler.unsubscribes), 1);
  EXPECT_EQ(Value(service, "TransportState"), "PAUSED_PLAYBACK");

  // A refused renewal: subscribed afresh.
  {
    std::lock_guard lock(handler.m_lock);
    handler.refuseRenewals = true;
  }
  EXPECT_TRUE(Eventually([&] { return handler.Count(handler.subscribes) == 3; }));
  EXPECT_GE(handler.Count(handler.renewals), 1);
  cp.RemoveListener(&lines);
  cp.Stop();
  server.Stop();
}

TEST(ControlPointEvents, RenderingControlVolumeAndMuteOfTheMasterChannel) {
  CUpnpService::Variables out;
  ASSERT_TRUE(CLastChange::Decode(
      "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/RCS/\"><InstanceID val=\"0\">"
      "<Volume channel=\"LF\" val=\"10\"/><Volume channel=\"Master\" val=\"30\"/><Mute channel=\"Master\" val=\"1\"/>"
      "</InstanceID></Event>",
      out));
  EXPECT_EQ(out, (CUpnpService::Variables{{"Volume", "30"}, {"Mute", "1"}}));
  EXPECT_TRUE(CLastChange::AppliesTo(kRendering));
  EXPECT_FALSE(CLastChange::AppliesTo("urn:schemas-upnp-org:service:ContentDirectory:1"));
  for (const char* bad : {"", "<Event", "<Other/>", "<!DOCTYPE x [<!ENTITY a \"b\">]><Event/>"})
    EXPECT_FALSE(CLastChange::Decode(bad, out)) << bad;
}

// A control endpoint that answers at once, or (for "/hung") only when released.
class CActionDevice : public CHttpRequestHandler {
public:
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override {
    if (hung)
      release.Wait(8000ms);
    response.SetContentType("text/xml; charset=\"utf-8\"");
    response.SetBody(
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:StopResponse xmlns:u=\"" +
        std::string(kAvTransport) + "\"/></s:Body></s:Envelope>");
    (void)request;
    return KIT_SUCCESS;
  }
  bool hung = false;
  CEvent release{true};
};

TEST(ControlPointEvents, AHungDeviceDelaysNoOtherDevicesActions) {
  VXM_REQUIRE_NETNS();
  CActionDevice hung, quick;
  hung.hung = true;
  CHttpServer::Options http;
  http.address = CSocketAddress(vxmtest::kAddrA, 0);
  CHttpServer hungServer(hung, http), quickServer(quick, http);
  ASSERT_EQ(hungServer.Start(), KIT_SUCCESS);
  ASSERT_EQ(quickServer.Start(), KIT_SUCCESS);
  CUpnpDeviceRef slow = FakeDevice("slow", hungServer, kAvTransport);
  CUpnpDeviceRef fast = FakeDevice("fast", quickServer, kAvTransport);
  CLines lines;
  CControlPoint cp(Listening());
  cp.AddListener(&lines);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  ASSERT_EQ(cp.InvokeAction(slow, cp.CreateAction(slow, kAvTransport, "Stop"), nullptr), KIT_SUCCESS);
  std::this_thread::sleep_for(100ms);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(cp.InvokeAction(fast, cp.CreateAction(fast, kAvTransport, "Stop"), nullptr), KIT_SUCCESS);
  EXPECT_EQ(lines.WaitFor("action fast", 3000ms), "action fast 0");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
  hung.release.Set();
  EXPECT_EQ(lines.WaitFor("action slow", 3000ms), "action slow 0");
  cp.RemoveListener(&lines);
  cp.Stop();
  hungServer.Stop();
  quickServer.Stop();
}
