// The control point on vxm1 finding the test device on vxm0: description,
// actions (direct and through the listener), events, byebye and expiry.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "kit/ControlPoint.h"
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

CControlPoint::Options CpOptions() {
  CControlPoint::Options options;
  options.addresses = {vxmtest::kAddrB};
  options.mx = 1;
  options.housekeeping = 200ms;
  return options;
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

TEST(ControlPoint, IgnoresMalformedAndForeignAnnouncements) {
  VXM_REQUIRE_NETNS();
  CRecorder recorder;
  CControlPoint::Options options = CpOptions();
  options.search_target = "";
  CControlPoint cp(options);
  cp.AddListener(&recorder);
  ASSERT_EQ(cp.Start(), KIT_SUCCESS);
  CUdpSocket sender;
  ASSERT_EQ(sender.Open(vxmtest::kAddrA, 0, false), 0);
  ASSERT_EQ(sender.SetMulticastInterface(vxmtest::kAddrA, 2, false), 0);
  const std::string notify = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\n"
                             "NTS: ssdp:alive\r\nCACHE-CONTROL: max-age=60\r\n";
  for (const std::string& junk : std::vector<std::string>{
           "", "garbage\r\n\r\n", std::string(9000, 'N'),
           notify + "USN: uuid:x::upnp:rootdevice\r\nLOCATION: http://192.0.2.7/d.xml\r\n\r\n",  // foreign host
           notify + "USN: uuid:y::upnp:rootdevice\r\nLOCATION: ftp://10.254.1.1/d.xml\r\n\r\n",
           notify + "USN: nouuid\r\nLOCATION: http://10.254.1.1:1/d.xml\r\n\r\n",
           notify + "USN: uuid:z::upnp:rootdevice\r\nLOCATION: http://10.254.1.1:1/d.xml\r\n\r\n"})  // nothing there
    sender.SendTo(junk, "239.255.255.250", 1900);
  for (const char* uuid : {"x", "y", "z"}) {
    EXPECT_EQ(recorder.WaitFor(std::string("added ") + uuid, 300ms), "");
    EXPECT_FALSE(cp.FindDevice(uuid));
  }
  cp.Stop();
}
