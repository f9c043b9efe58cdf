// The media-server base over real HTTP: argument checks and their UPnP
// errors, search criteria that browse, failures without a code, the
// ConnectionManager answers and unknown actions.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/SoapAction.h"
#include "kit/UpnpTestDevice.h"
#include "server/MediaServerBase.h"
#include "server/ServiceDescriptions.h"
#include "server/SoapClient.h"
#include "server/SortCriteria.h"
#include "support/TestEnv.h"

namespace {

// Drives a media server through SOAP calls over HTTP and checks both the answer and which delegate
// call it led to. The delegate turns each browse or search into a short text and returns it as the
// Result argument, so one comparison shows the routing and the parsed arguments together. The
// fixture starts a server of its own for each test, and its helpers post to the control path of
// one service. The sort criteria test at the end needs no server and calls the parser directly.
class CRecordingDelegate : public CMediaServerDelegate {
public:
  int OnBrowseMetadata(CSoapAction& action, const std::string& id, const std::string&, uint32_t, uint32_t,
                       const std::string&, const CHttpRequest&) override {
    return Answer(action, "meta:" + id);
  }
  // Start and count become part of the text, so a test sees that they arrived as numbers: 10 and
  // 50 for container 0I5I30 give "children:0I5I30:10:50".
  int OnBrowseDirectChildren(CSoapAction& action, const std::string& id, const std::string&, uint32_t start,
                             uint32_t count, const std::string&, const CHttpRequest&) override {
    return Answer(action, "children:" + id + ":" + std::to_string(start) + ":" + std::to_string(count));
  }
  int OnSearchContainer(CSoapAction& action, const std::string& id, const std::string& criteria, const std::string&,
                        uint32_t, uint32_t, const std::string&, const CHttpRequest&) override {
    return Answer(action, "search:" + id + ":" + criteria);
  }
  int ProcessFileRequest(const CHttpRequest&, CHttpResponse&) override { return KIT_ERROR_NO_SUCH_ITEM; }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
  }

private:
  // Common end of the browse and search handlers. The call is recorded before its outcome is
  // decided, so a failing one is in the list too. A text with "fail" anywhere, be it in the id or
  // in the criteria, returns KIT_FAILURE without setting an error code on the action; the client
  // then sees 800.
  int Answer(CSoapAction& action, const std::string& call) {
    {
      // Held for the push only and released before the action is filled in.
      std::lock_guard<std::mutex> lock(m_lock);
      m_calls.push_back(call);
    }
    if (call.find("fail") != std::string::npos)
      return KIT_FAILURE;
    action.SetArgumentValue("Result", call);
    // The counts are fixed, as the tests read nothing but Result from these answers.
    action.SetArgumentValue("NumberReturned", "0");
    action.SetArgumentValue("TotalMatches", "0");
    action.SetArgumentValue("UpdateID", "1");
    return KIT_SUCCESS;
  }
  std::mutex m_lock;
  std::vector<std::string> m_calls;
};

class CTestMediaServer : public CMediaServerBase {
public:
  CTestMediaServer(Options options, CMediaServerDelegate& delegate) : CMediaServerBase(std::move(options), delegate) {
    // The UUID is the first part of the control paths, so Cd and Cm must read it from the server
    // rather than assume one.
    uuid = CUuid::Generate();
    device_type = "urn:schemas-upnp-org:device:MediaServer:1";
    friendly_name = "Base";
  }
  // Stopping here, and not in the base destructor, means the overrides of this class still exist
  // while the server shuts down.
  ~CTestMediaServer() override { Stop(); }

protected:
  // Hosts the two services the tests call and presets the state variables behind their plain
  // answers. The first failure is the result.
  int SetupServices() override {
    auto cd = std::make_unique<CUpnpService>(kContentDirectoryType, kContentDirectoryId, "ContentDirectory");
    // Taken before the move, as cd is empty afterwards and the variable is set once the service
    // has been handed over.
    CUpnpService* raw = cd.get();
    int result = AddHostedService(std::move(cd), CServiceDescriptions::ContentDirectoryScpd());
    raw->SetStateVariable("SortCapabilities", CServiceDescriptions::SortCapabilities());
    auto cm = std::make_unique<CUpnpService>(kConnectionManagerType, kConnectionManagerId, "ConnectionManager");
    CUpnpService* manager = cm.get();
    // Skipped when the first service failed, so that its error is kept. In that case cm still owns
    // the service and manager stays valid until the return.
    if (result == KIT_SUCCESS)
      result = AddHostedService(std::move(cm), CServiceDescriptions::ConnectionManagerScpd());
    manager->SetStateVariable("CurrentConnectionIDs", "0");
    manager->SetStateVariable("SourceProtocolInfo", CServiceDescriptions::SourceProtocolInfo());
    return result;
  }
};

class MediaServerBaseTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    VXM_REQUIRE_NETNS();
    ASSERT_TRUE(CLogManager::Instance().Configure("plist:.handlers=;.level=OFF"));
    // The server gets a reference to the fixture's delegate, so the delegate has to outlive it.
    server = std::make_unique<CTestMediaServer>(upnptest::FastOptions(vxmtest::kAddrA), delegate);
    ASSERT_EQ(server->Start(), KIT_SUCCESS);
    // Built after Start has succeeded, since the port is asked from the running server.
    base = "http://" + std::string(vxmtest::kAddrA) + ":" + std::to_string(server->Port());
  }
  void TearDown() override {
    // The server goes first: its destructor stops it while the delegate, the logging and the test
    // folders are still there.
    server.reset();
    CLogManager::Instance().Reset();
    CTestEnv::TearDown();
  }
  servertest::SSoapAnswer Cd(const std::string& action, const std::string& args) {
    return servertest::Call(base, "/" + server->uuid + "/ContentDirectory/control.xml",
                            CMediaServerBase::kContentDirectoryType, action, args, "Family/generic", Root());
  }
  servertest::SSoapAnswer Cm(const std::string& action, const std::string& args) {
    return servertest::Call(base, "/" + server->uuid + "/ConnectionManager/control.xml",
                            CMediaServerBase::kConnectionManagerType, action, args, "Family/generic", Root());
  }

  // Declared before the server, so it is destroyed after it.
  CRecordingDelegate delegate;
  std::unique_ptr<CTestMediaServer> server;
  std::string base;
};

// The arguments of a search in container 7 from index 0 for 5 items. The criteria go into the XML
// as they are, so a caller writes a quote as an entity.
std::string SearchArgs(const std::string& criteria) {
  return "<ContainerID>7</ContainerID><SearchCriteria>" + criteria +
         "</SearchCriteria><Filter>*</Filter><StartingIndex>0</StartingIndex><RequestedCount>5</RequestedCount>"
         "<SortCriteria></SortCriteria>";
}

TEST_F(MediaServerBaseTest, BrowseAndSearchReachTheDelegate) {
  auto a = Cd("Browse", servertest::Browse("0I5I30", "BrowseDirectChildren", 10, 50));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.Arg("Result"), "children:0I5I30:10:50");
  EXPECT_EQ(Cd("Browse", servertest::Browse("x", "BrowseMetadata", 0, 0, "*", "+dc:title,-res@size")).Arg("Result"),
            "meta:x");
  // A key the server does not sort by is ignored, not refused.
  EXPECT_EQ(Cd("Browse", servertest::Browse("0I5I30", "BrowseDirectChildren", 0, 5, "*", "+upnp:originalDiscNumber"))
                .Arg("Result"),
            "children:0I5I30:0:5");
  // Empty criteria and "*" select everything, so the search becomes a browse of the container's
  // children with the same range: "children:7:0:5", not "search:7:".
  EXPECT_EQ(Cd("Search", SearchArgs("")).Arg("Result"), "children:7:0:5");
  EXPECT_EQ(Cd("Search", SearchArgs("*")).Arg("Result"), "children:7:0:5");
  // Real criteria go to the search handler, with the XML entities already turned back into quotes.
  EXPECT_EQ(Cd("Search", SearchArgs("upnp:class = &quot;x&quot;")).Arg("Result"), "search:7:upnp:class = \"x\"");
  // The action name is matched without regard to case.
  EXPECT_EQ(Cd("browse", servertest::Browse("lower", "BrowseMetadata", 0, 1)).Arg("Result"), "meta:lower");
}

TEST_F(MediaServerBaseTest, MalformedArgumentsGiveUpnpErrors) {
  // One request per row with the UPnP error it must give. 402 covers an unknown browse flag,
  // missing arguments and numbers outside uint32_t: -1 is below the range and 4294967296 is one
  // above its maximum. 709 is a sort list without a sign or with an empty entry, 800 a delegate
  // failure, 401 an action the service does not have.
  struct {
    std::string action, args;
    int code;
  } cases[] = {
      {"Browse", servertest::Browse("0", "BrowseSideways", 0, 1), 402},
      {"Browse", "<ObjectID>0</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag>", 402},
      {"Browse", "<ObjectID>0</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag><Filter>*</Filter><StartingIndex>-1"
                 "</StartingIndex><RequestedCount>1</RequestedCount><SortCriteria></SortCriteria>", 402},
      {"Browse", "<ObjectID>0</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag><Filter>*</Filter><StartingIndex>0"
                 "</StartingIndex><RequestedCount>4294967296</RequestedCount><SortCriteria></SortCriteria>", 402},
      {"Browse", servertest::Browse("0", "BrowseMetadata", 0, 1, "*", "dc:title"), 709},
      {"Browse", servertest::Browse("0", "BrowseMetadata", 0, 1, "*", "+dc:title,,+dc:date"), 709},
      {"Browse", servertest::Browse("fail", "BrowseMetadata", 0, 1), 800},
      {"Search", SearchArgs("fail"), 800},
      {"NoSuchThing", "", 401},
  };
  for (const auto& c : cases) {
    auto answer = Cd(c.action, c.args);
    EXPECT_EQ(answer.errorCode, c.code) << c.args << "\n" << answer.body;
    // The unknown action is the exception here: its error comes with HTTP status 200, the others
    // with 500.
    EXPECT_EQ(answer.status, c.code == 401 ? 200 : 500) << c.args;
  }
  // After all those errors the same server still answers a good request.
  EXPECT_EQ(Cd("Browse", servertest::Browse("next", "BrowseMetadata", 0, 1)).Arg("Result"), "meta:next");
}

TEST_F(MediaServerBaseTest, ConnectionManagerAnswers) {
  EXPECT_EQ(Cm("GetCurrentConnectionIDs", "").Arg("ConnectionIDs"), "0");
  const std::string source = Cm("GetProtocolInfo", "").Arg("Source");
  // The entries are separated by commas, so 119 commas make 120 entries.
  EXPECT_EQ(std::count(source.begin(), source.end(), ',') + 1, 120);
  // A search backwards from position 0 can match only at the start, which makes this a test of the
  // first entry.
  EXPECT_EQ(source.rfind("http-get:*:video/3gpp:*,", 0), 0u);
  // The comma at the end of the pattern makes sure that the flags end there and that another entry
  // follows.
  EXPECT_NE(source.find("http-get:*:video/vnd.dlna.mpeg-tts:DLNA.ORG_PN=MPEG_TS_SD_NA;DLNA.ORG_OP=11;"
                        "DLNA.ORG_FLAGS=01500000000000000000000000000000,"),
            std::string::npos);
  auto info = Cm("GetCurrentConnectionInfo", "<ConnectionID>0</ConnectionID>");
  EXPECT_EQ(info.Arg("ProtocolInfo"), "http-get:*:*:*");
  EXPECT_EQ(info.Arg("Direction"), "Output");
  EXPECT_EQ(info.Arg("Status"), "Unknown");
  // Connection 0 is answered above; an ID that does not exist gives 706.
  EXPECT_EQ(Cm("GetCurrentConnectionInfo", "<ConnectionID>3</ConnectionID>").errorCode, 706);
  // The answer must equal the text SetupServices stored in the state variable.
  EXPECT_EQ(Cd("GetSortCapabilities", "").Arg("SortCaps"), CServiceDescriptions::SortCapabilities());
}

// Any well-formed list is accepted and what the table does not know is
// ignored; only text that is no sort list is refused.
TEST(SortCriteriaTest, WellFormedListsAreAcceptedUnknownKeysIgnored) {
  // Names are expected in lower case whatever the input: "+DC:Title" gives "+dc:title". A refused
  // list expects no keys at all, even where its first entry is good, as in "+dc:title,,-dc:date".
  const struct {
    const char* text;
    bool accepted;
    std::vector<std::string> keys;  // "+name" / "-name" of the known keys
  } cases[] = {
      {"", true, {}},
      {"  ", true, {}},
      {"*", true, {}},
      {"+DC:Title, -res@size", true, {"+dc:title", "-res@size"}},
      {"+upnp:originalDiscNumber", true, {}},
      {"+upnp:originalDiscNumber,-dc:date", true, {"-dc:date"}},
      {"-@id,+x-vendor:sortKey", true, {"-@id"}},
      {"dc:title", false, {}},
      {"+", false, {}},
      {"+dc:title,", false, {}},
      {"+dc:title,,-dc:date", false, {}},
      {"+ dc:title", false, {}},
      {"+x'; DROP", false, {}},
      {"+dc:title;-dc:date", false, {}},
      {"+dc:", false, {}},
      {"*,+dc:title", false, {}},
  };
  for (const auto& c : cases) {
    // A new vector for each row, so no key is carried over from the row before.
    std::vector<CSortCriteria::SKey> keys;
    EXPECT_EQ(CSortCriteria::Parse(c.text, keys), c.accepted) << c.text;
    std::vector<std::string> got;
    // Puts the sign back in front of the name, so direction, name and order are compared in one
    // step.
    for (const auto& key : keys) got.push_back((key.ascending ? "+" : "-") + key.property);
    EXPECT_EQ(got, c.keys) << c.text;
  }
}

}  // namespace
