#pragma once
// A device host on the test namespace's first address and an HTTP client on
// the second: requests, SOAP calls and call bodies for the device-host tests.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <memory>

#include "kit/HttpClient.h"
#include "kit/SoapAction.h"
#include "kit/SoapParser.h"
#include "support/NetNs.h"
#include "UpnpTestDevice.h"

namespace upnptest {

class DeviceHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!vxmtest::InTestNamespace())
      GTEST_SKIP() << "needs the private test network namespace";
    device = MakeDevice(upnptest::FastOptions(vxmtest::kAddrA));
    ASSERT_EQ(device->Start(), KIT_SUCCESS);
    base = "http://" + std::string(vxmtest::kAddrA) + ":" + std::to_string(device->Port());
  }
  void TearDown() override {
    if (device)
      device->Stop();
  }
  virtual std::unique_ptr<upnptest::CTestDevice> MakeDevice(CDeviceHost::Options options) {
    return std::make_unique<upnptest::CTestDevice>(std::move(options));
  }
  CHttpClient::Response Send(const std::string& method, const std::string& path, const std::string& body = "",
                             CHttpHeaders headers = {}, int* result = nullptr) {
    CHttpClient::Request request;
    request.method = method;
    request.url = base + path;
    request.headers = std::move(headers);
    request.body = body;
    request.localAddress = vxmtest::kAddrB;
    request.timeoutMs = 5000;
    CHttpClient::Response response;
    int r = client.Send(request, response);
    if (result)
      *result = r;
    return response;
  }
  CHttpClient::Response Soap(const std::string& action, const std::string& body, int* result = nullptr) {
    CHttpHeaders headers;
    headers.Set("Content-Type", "text/xml; charset=\"utf-8\"");
    headers.Set("SOAPACTION", std::string("\"") + upnptest::kServiceType + "#" + action + "\"");
    return Send("POST", "/" + device->uuid + "/ContentDirectory/control.xml", body, headers, result);
  }
  static std::string Call(const std::string& action, const std::string& args, const std::string& type = upnptest::kServiceType) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
           action + " xmlns:u=\"" + type + "\">" + args + "</u:" + action + "></s:Body></s:Envelope>";
  }

  std::unique_ptr<upnptest::CTestDevice> device;
  std::string base;
  CHttpClient client;
};

// The exit status of a shell command of the test (-1 when it did not exit).
inline int RunCommand(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace upnptest
