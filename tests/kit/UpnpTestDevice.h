#pragma once
// A small MediaServer-typed test device on the kit's device host: one service
// with an Echo action and a fresh UUID (tests may run side by side), evented variables (one moderated) and two icons.
#include <atomic>
#include <string>

#include "kit/DeviceHost.h"
#include "kit/Result.h"
#include "kit/Uuid.h"

namespace upnptest {

constexpr const char* kDeviceType = "urn:schemas-upnp-org:device:MediaServer:1";
constexpr const char* kServiceType = "urn:schemas-upnp-org:service:ContentDirectory:1";
constexpr const char* kServiceId = "urn:upnp-org:serviceId:ContentDirectory";

inline const char* TestScpd() {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0"><specVersion><major>1</major><minor>0</minor></specVersion>
<actionList>
<action><name>Echo</name><argumentList>
<argument><name>Text</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Text</relatedStateVariable></argument>
<argument><name>Count</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
<argument><name>Reply</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Text</relatedStateVariable></argument>
<argument><name>Id</name><direction>out</direction><relatedStateVariable>SystemUpdateID</relatedStateVariable></argument>
</argumentList></action>
<action><name>Fail</name></action>
</actionList>
<serviceStateTable>
<stateVariable sendEvents="no"><name>A_ARG_TYPE_Text</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="no"><name>A_ARG_TYPE_Count</name><dataType>ui4</dataType></stateVariable>
<stateVariable sendEvents="yes"><name>SystemUpdateID</name><dataType>ui4</dataType><defaultValue>0</defaultValue></stateVariable>
<stateVariable sendEvents="yes"><name>ContainerUpdateIDs</name><dataType>string</dataType></stateVariable>
</serviceStateTable></scpd>)";
}

class CTestDevice : public CDeviceHost {
public:
  explicit CTestDevice(Options options, const std::string& id = CUuid::Generate())
      : CDeviceHost(std::move(options)) {
    uuid = id;
    device_type = kDeviceType;
    friendly_name = "Test Media";
    manufacturer = "Vexmira Test";
    model_name = "Test Model";
    model_number = "1.0";
    model_description = "A test device";
    dlna_docs = {"DMS-1.50"};
  }
  ~CTestDevice() override { Stop(); }
  std::atomic<int> actions{0};

protected:
  int SetupServices() override {
    auto service = std::make_unique<CUpnpService>(kServiceType, kServiceId, "ContentDirectory");
    CUpnpService* raw = service.get();
    int result = AddHostedService(std::move(service), TestScpd());
    if (result == KIT_SUCCESS)
      raw->SetStateVariableRate("ContainerUpdateIDs", std::chrono::milliseconds(600));
    return result;
  }
  int SetupIcons() override {
    AddHostedIcon("image/png", 48, 48, 24, "/icon/48x48.png", "PNGDATA48");
    AddHostedIcon("image/jpeg", 120, 120, 24, "/icon/120x120.jpg", "JPEGDATA120");
    return KIT_SUCCESS;
  }
  int OnAction(CSoapAction& action, const CHttpRequest&) override {
    ++actions;
    if (action.Name() == "Fail")
      return KIT_FAILURE;
    action.SetArgumentValue("Reply", action.GetArgumentValue("Text") + "/" + action.GetArgumentValue("Count"));
    action.SetOutArgumentsFromStateVariables(*FindServiceById(kServiceId));
    return KIT_SUCCESS;
  }
  int ProcessHttpRequest(const CHttpRequest& request, CHttpResponse& response) override {
    const std::string path = request.Path();
    if (path == "/forbidden")
      return KIT_ERROR_PERMISSION_DENIED;
    if (path == "/drop")
      return KIT_ERROR_TERMINATED;
    if (path == "/fail")
      return KIT_FAILURE;
    if (path == "/hello") {
      response.SetBody("hello");
      response.SetContentType("text/plain");
      return KIT_SUCCESS;
    }
    return CDeviceHost::ProcessHttpRequest(request, response);
  }
  std::string ServerHeader(const CHttpRequest& request) override {
    return request.Header("User-Agent") == "special" ? "Special/1.0" : CDeviceHost::ServerHeader(request);
  }
};

// Options for a fast test device on one address.
inline CDeviceHost::Options FastOptions(const std::string& address) {
  CDeviceHost::Options options;
  options.addresses = {address};
  options.ssdp.alive_interval = std::chrono::milliseconds(1000);
  options.ssdp.max_mx = 1;
  options.gena.min_timeout = std::chrono::seconds(1);
  options.gena.initial_delay = std::chrono::milliseconds(20);
  options.gena.send_timeout_ms = 2000;
  return options;
}

}  // namespace upnptest
