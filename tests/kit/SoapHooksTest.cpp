// What a device may decide in SOAP dispatch: the HTTP status of the 401 for an
// action its service description lacks (which reaches no handler), its own
// argument check per action, the error of a failing action without one; and
// argument names without regard to case.
#include <gtest/gtest.h>

#include <mutex>

#include "DeviceHostFixture.h"

namespace {

// Answers like a media server: unknown actions get the host's 401 with HTTP
// 200, Echo checks its own arguments (a missing Count reads as empty, a
// bad one is 706), failures without an error are 800, and it sets arguments
// in other letter case than the description.
class CHookDevice : public upnptest::CTestDevice {
public:
  using CTestDevice::CTestDevice;
  std::string UnknownSeen() {
    std::lock_guard lock(m_lock);
    return m_unknownSeen;
  }

protected:
  int OnUnknownAction(const CSoapAction& action, const CHttpRequest&) override {
    std::lock_guard lock(m_lock);
    m_unknownSeen = action.Name() + ":" + action.GetArgumentValue("objectid");
    return KIT_SUCCESS;
  }
  int OnVerifyArguments(CSoapAction& action, const CServiceDescription& scpd, const CHttpRequest& request) override {
    if (action.Name() != "Echo")
      return CTestDevice::OnVerifyArguments(action, scpd, request);
    std::string count;
    if (action.GetArgumentValue("Count", count) && action.VerifyInArguments(scpd) != KIT_SUCCESS) {
      action.SetError(706, "No Such Connection.");
      return KIT_FAILURE;
    }
    return KIT_SUCCESS;
  }
  void OnActionFailed(CSoapAction& action) override { action.SetError(800, "Internal error"); }
  int OnAction(CSoapAction& action, const CHttpRequest& request) override {
    if (action.Name() != "Echo")
      return CTestDevice::OnAction(action, request);
    action.SetArgumentValue("REPLY", action.GetArgumentValue("text") + "/" + action.GetArgumentValue("COUNT"));
    action.SetArgumentValue("ID", "9");
    return KIT_SUCCESS;
  }

private:
  std::mutex m_lock;
  std::string m_unknownSeen;
};

class SoapHooksTest : public upnptest::DeviceHostTest {
protected:
  std::unique_ptr<upnptest::CTestDevice> MakeDevice(CDeviceHost::Options options) override {
    return std::make_unique<CHookDevice>(std::move(options));
  }
};

}  // namespace

TEST_F(SoapHooksTest, DeviceDecidesUnknownActionsArgumentChecksAndFailureCodes) {
  struct Case {
    const char* name;
    std::string action, body;
    int status, upnp_error;
    const char* reply;
  } cases[] = {
      {"unknown action", "X_Nope", Call("X_Nope", "<ObjectID>7</ObjectID>"), 200, 401, nullptr},
      {"missing argument read as empty", "Echo", Call("Echo", "<Text>x</Text>"), 200, 0, "x/"},
      {"bad argument, device's error", "Echo", Call("Echo", "<Text>x</Text><Count>-5</Count>"), 500, 706, nullptr},
      {"names in other case", "Echo", Call("Echo", "<TEXT>y</TEXT><count>2</count>"), 200, 0, "y/2"},
      {"failure without an error", "Fail", Call("Fail", ""), 500, 800, nullptr},
  };
  for (const auto& c : cases) {
    auto answer = Soap(c.action, c.body);
    EXPECT_EQ(answer.status, c.status) << c.name << "\n" << answer.body;
    CSoapAction read(upnptest::kServiceType, c.action, nullptr);
    ASSERT_EQ(CSoapParser::ParseResponse(answer.body, read), KIT_SUCCESS) << c.name;
    EXPECT_EQ(read.ErrorCode(), c.upnp_error) << c.name;
    if (c.reply) {
      EXPECT_EQ(read.GetArgumentValue("Reply"), c.reply) << c.name;
      // Written under the names the description declares.
      EXPECT_NE(answer.body.find("<Reply>"), std::string::npos) << c.name;
      EXPECT_NE(answer.body.find("<Id>9</Id>"), std::string::npos) << c.name;
    }
  }
  EXPECT_EQ(static_cast<CHookDevice&>(*device).UnknownSeen(), "X_Nope:7");
  // No handler runs for it, and the fault echoes none of its arguments.
  const int handled = device->actions;
  auto unknown = Soap("X_Nope", Call("X_Nope", "<ObjectID>7</ObjectID>"));
  EXPECT_EQ(device->actions, handled);
  EXPECT_EQ(unknown.body.find("ObjectID"), std::string::npos) << unknown.body;
  EXPECT_NE(unknown.body.find("<errorDescription>Invalid Action</errorDescription>"), std::string::npos);
}
