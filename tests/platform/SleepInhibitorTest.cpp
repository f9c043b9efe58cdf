// The sleep inhibitor against a stand-in logind on a private bus, and its
// logged fallback where there is no bus.
#include <chrono>
#include <thread>

#include "db/DBTestEnv.h"
#include "platform/SleepInhibitor.h"
#include "support/StubLogind.h"

namespace {

class SleepInhibitorTest : public CDBTestEnv {
protected:
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
};

// One inhibitor for any number of streams, released with the last of them.
TEST_F(SleepInhibitorTest, HeldFromTheFirstStreamToTheLast) {
  vxmtest::CStubLogind logind;
  ASSERT_TRUE(logind.Start(Root())) << vxmtest::ReadFile(Root() + "dbus.log");
  CSleepInhibitor inhibitor("VexmiraMediaServer", "Streaming media");
  {
    auto first = inhibitor.Acquire();
    auto second = inhibitor.Acquire();
    EXPECT_TRUE(inhibitor.Inhibiting());
    ASSERT_EQ(logind.Calls().size(), 1u);
    const auto call = logind.Calls()[0];
    EXPECT_EQ(call.what, "sleep");
    EXPECT_EQ(call.who, "VexmiraMediaServer");
    EXPECT_EQ(call.why, "Streaming media");
    EXPECT_EQ(call.mode, "block");
    EXPECT_EQ(logind.Held(), 1);
    first = CSleepInhibitor::CHold();
    EXPECT_EQ(logind.Held(), 1);
  }
  EXPECT_FALSE(inhibitor.Inhibiting());
  EXPECT_TRUE(WaitFor([&] { return logind.Held() == 0; }));
  // A later stream takes a new one.
  {
    auto again = inhibitor.Acquire();
    EXPECT_EQ(logind.Calls().size(), 2u);
    EXPECT_EQ(logind.Held(), 1);
  }
  EXPECT_TRUE(WaitFor([&] { return logind.Held() == 0; }));
  EXPECT_FALSE(Logged("No sleep inhibitor"));
}

// A hold taken in the background returns at once; the inhibitor's thread
// takes the inhibitor, and gives it back when every stream ended meanwhile.
TEST_F(SleepInhibitorTest, BackgroundHoldsCallLogindOnTheInhibitorsThread) {
  vxmtest::CStubLogind logind;
  ASSERT_TRUE(logind.Start(Root())) << vxmtest::ReadFile(Root() + "dbus.log");
  CSleepInhibitor inhibitor("VexmiraMediaServer", "Streaming media");
  {
    auto first = inhibitor.AcquireInBackground();
    EXPECT_EQ(inhibitor.Holds(), 1);
    EXPECT_TRUE(WaitFor([&] { return inhibitor.Inhibiting() && logind.Held() == 1; }));
    auto second = inhibitor.AcquireInBackground();
    auto third = inhibitor.Acquire();
    EXPECT_EQ(logind.Calls().size(), 1u);
  }
  EXPECT_FALSE(inhibitor.Inhibiting());
  EXPECT_TRUE(WaitFor([&] { return logind.Held() == 0; }));
  // A stream that ends before logind answers: taken, then given back at once.
  inhibitor.AcquireInBackground();
  EXPECT_TRUE(WaitFor([&] { return logind.Calls().size() == 2u && CountLogged("Sleep allowed again") == 2; }));
  EXPECT_FALSE(inhibitor.Inhibiting());
  EXPECT_TRUE(WaitFor([&] { return logind.Held() == 0; }));
  EXPECT_EQ(CountLogged("Sleep inhibited while streaming"), 2);
  EXPECT_FALSE(Logged("No sleep inhibitor"));
}

// Without logind the streams go on; the failure is logged once.
TEST_F(SleepInhibitorTest, WithoutABusLogsOnceAndGoesOn) {
  const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::string saved = old ? old : "";
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + Root() + "none").c_str(), 1);
  CSleepInhibitor inhibitor("VexmiraMediaServer", "Streaming media");
  for (int i = 0; i < 3; ++i) {
    auto hold = inhibitor.Acquire();
    EXPECT_FALSE(inhibitor.Inhibiting());
    EXPECT_EQ(inhibitor.Holds(), 1);
  }
  EXPECT_EQ(inhibitor.Holds(), 0);
  EXPECT_EQ(CountLogged("No sleep inhibitor"), 1);
  if (old)
    setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
  else
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
