// The device host over real HTTP inside the test namespace: descriptions,
// icons, the result-code mapping, the headers of every answer and SOAP.
#include <gtest/gtest.h>

#include "DeviceHostFixture.h"

using upnptest::DeviceHostTest;
using upnptest::RunCommand;

TEST_F(DeviceHostTest, ServesDescriptionServiceDescriptionsAndIcons) {
  auto answer = Send("GET", "/DeviceDescription.xml");
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.headers.GetOr("Content-Type"), "text/xml; charset=\"utf-8\"");
  EXPECT_TRUE(answer.headers.Has("Date"));
  EXPECT_TRUE(answer.headers.Has("EXT"));
  EXPECT_EQ(answer.headers.GetOr("Server"), device->GetOptions().server_header);
  EXPECT_NE(answer.body.find("<UDN>uuid:" + device->uuid + "</UDN>"), std::string::npos);
  for (const char* text : {
                           "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>",
                           "<dlna:X_DLNADOC>DMS-1.50</dlna:X_DLNADOC>", "<url>/icon/48x48.png</url>",
                           "/ContentDirectory/scpd.xml</SCPDURL>", "<friendlyName>Test Media</friendlyName>"})
    EXPECT_NE(answer.body.find(text), std::string::npos) << text;

  // The same document through curl, checked by xmllint.
  EXPECT_EQ(RunCommand("curl -sf --max-time 5 " + base + "/DeviceDescription.xml | xmllint --noout - 2>/dev/null"), 0);

  auto scpd = Send("GET", "/" + device->uuid + "/ContentDirectory/scpd.xml");
  EXPECT_EQ(scpd.status, 200);
  EXPECT_EQ(scpd.body, upnptest::TestScpd());
  auto icon = Send("GET", "/icon/120x120.jpg");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.body, "JPEGDATA120");
  EXPECT_EQ(icon.headers.GetOr("Content-Type"), "image/jpeg");
  auto head = Send("HEAD", "/devicedescription.xml");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  CHttpHeaders special;
  special.Set("User-Agent", "special");
  EXPECT_EQ(Send("GET", "/hello", "", special).headers.GetOr("Server"), "Special/1.0");
}

TEST_F(DeviceHostTest, ResultCodesBecomeStatusesAndEveryAnswerHasDateAndExt) {
  struct Case {
    const char *method, *path;
    int status;
  } cases[] = {
      {"GET", "/hello", 200},  {"GET", "/forbidden", 403}, {"GET", "/nothing", 404},
      {"GET", "/fail", 500},   {"PUT", "/other", 501},      {"SUBSCRIBE", "/nothing", 404},
  };
  for (const auto& c : cases) {
    auto answer = Send(c.method, c.path);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path;
    EXPECT_TRUE(answer.headers.Has("Date")) << c.path;
    EXPECT_TRUE(answer.headers.Has("EXT")) << c.path;
    if (c.status >= 400) {  // the small error page
      EXPECT_NE(answer.body.find("<h1>" + std::to_string(c.status) + " "), std::string::npos) << answer.body;
    }
  }
  int result = KIT_SUCCESS;
  Send("GET", "/drop", "", {}, &result);
  EXPECT_NE(result, KIT_SUCCESS);  // no answer at all
  EXPECT_EQ(Send("GET", "/hello").status, 200);
}

TEST_F(DeviceHostTest, SoapActionRoundTripAndFaults) {
  auto answer = Soap("Echo", Call("Echo", "<Text>a&amp;b</Text><Count>2</Count>"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  CSoapAction action(upnptest::kServiceType, "Echo", nullptr);
  ASSERT_EQ(CSoapParser::ParseResponse(answer.body, action), KIT_SUCCESS);
  EXPECT_EQ(action.GetArgumentValue("Reply"), "a&b/2");
  EXPECT_EQ(action.GetArgumentValue("Id"), "0");
  EXPECT_LT(answer.body.find("<Reply>"), answer.body.find("<Id>"));
  // Out-arguments in a request are not taken as answers.
  answer = Soap("Echo", Call("Echo", "<Text>t</Text><Count>1</Count><Id>77</Id>"));
  CSoapAction sneaky(upnptest::kServiceType, "Echo", nullptr);
  ASSERT_EQ(CSoapParser::ParseResponse(answer.body, sneaky), KIT_SUCCESS);
  EXPECT_EQ(sneaky.GetArgumentValue("Id"), "0");

  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<a>";
  for (int i = 0; i < 2000; ++i) deep += "</a>";
  struct Case {
    const char* name;
    std::string action, body;
    int status, upnp_error;
  } cases[] = {
      {"lower-case name", "echo", Call("echo", "<Text>x</Text><Count>1</Count>"), 200, 0},
      {"unknown action", "Nope", Call("Nope", ""), 500, 401},
      {"missing argument", "Echo", Call("Echo", "<Text>x</Text>"), 500, 402},
      {"invalid argument", "Echo", Call("Echo", "<Text>x</Text><Count>-5</Count>"), 500, 402},
      {"header and body differ", "Fail", Call("Echo", "<Text>x</Text><Count>1</Count>"), 500, 401},
      {"other service type", "Echo", Call("Echo", "<Text>x</Text><Count>1</Count>", "urn:x:service:Other:1"), 500, 401},
      {"handler failure", "Fail", Call("Fail", ""), 500, 501},
      {"not XML", "Echo", "this is not xml", 400, 0},
      {"wrong envelope namespace", "Echo",
       "<s:Envelope xmlns:s=\"urn:wrong\"><s:Body><u:Echo xmlns:u=\"" + std::string(upnptest::kServiceType) +
           "\"/></s:Body></s:Envelope>",
       400, 0},
      {"external entity", "Echo",
       "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>" +
           Call("Echo", "<Text>&e;</Text><Count>1</Count>").substr(21),
       400, 0},
      {"deeply nested", "Echo", Call("Echo", deep), 400, 0},
      {"huge", "Echo", Call("Echo", "<Text>" + std::string(600 * 1024, 'x') + "</Text><Count>1</Count>"), 413, 0},
  };
  for (const auto& c : cases) {
    auto reply = Soap(c.action, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name;
    if (c.upnp_error) {
      CSoapAction fault(upnptest::kServiceType, c.action, nullptr);
      ASSERT_EQ(CSoapParser::ParseResponse(reply.body, fault), KIT_SUCCESS) << c.name;
      EXPECT_EQ(fault.ErrorCode(), c.upnp_error) << c.name;
    }
  }
  // Still answering after all that.
  EXPECT_EQ(Soap("Echo", Call("Echo", "<Text>x</Text><Count>1</Count>")).status, 200);
}
