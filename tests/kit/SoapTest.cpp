// SOAP envelopes: parsing of requests and answers, refusal of bad bodies,
// argument checks and answers in declared order.
#include <gtest/gtest.h>

#include "kit/Result.h"
#include "kit/SoapAction.h"
#include "kit/SoapParser.h"
#include "kit/SoapWriter.h"
#include "kit/UpnpService.h"

namespace {

const char* kType = "urn:schemas-upnp-org:service:Test:1";

std::string Envelope(const std::string& inner, const std::string& ns = "http://schemas.xmlsoap.org/soap/envelope/") {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"" + ns + "\"><s:Body>" + inner + "</s:Body></s:Envelope>";
}

const char* kScpd = R"(<?xml version="1.0"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0"><specVersion><major>1</major><minor>0</minor></specVersion>
<actionList><action><name>Echo</name><argumentList>
<argument><name>Text</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Text</relatedStateVariable></argument>
<argument><name>Count</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Count</relatedStateVariable></argument>
<argument><name>Mode</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Mode</relatedStateVariable></argument>
<argument><name>Reply</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Text</relatedStateVariable></argument>
<argument><name>Total</name><direction>out</direction><relatedStateVariable>SystemUpdateID</relatedStateVariable></argument>
</argumentList></action></actionList>
<serviceStateTable>
<stateVariable sendEvents="no"><name>A_ARG_TYPE_Text</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="no"><name>A_ARG_TYPE_Count</name><dataType>ui4</dataType></stateVariable>
<stateVariable sendEvents="no"><name>A_ARG_TYPE_Mode</name><dataType>string</dataType>
<allowedValueList><allowedValue>Fast</allowedValue><allowedValue>Slow</allowedValue></allowedValueList></stateVariable>
<stateVariable sendEvents="yes"><name>SystemUpdateID</name><dataType>ui4</dataType><defaultValue>7</defaultValue></stateVariable>
</serviceStateTable></scpd>)";

}  // namespace

TEST(SoapParser, ReadsARequest) {
  CSoapRequest request;
  ASSERT_EQ(CSoapParser::ParseRequest(Envelope(std::string("<u:Echo xmlns:u=\"") + kType +
                                               "\"><Text>a &amp; b</Text><Count>3</Count></u:Echo>"),
                                      request),
            KIT_SUCCESS);
  EXPECT_EQ(request.service_type, kType);
  EXPECT_EQ(request.action, "Echo");
  ASSERT_EQ(request.arguments.size(), 2u);
  EXPECT_EQ(request.arguments[0], (std::pair<std::string, std::string>{"Text", "a & b"}));

  std::string type, action;
  EXPECT_EQ(CSoapParser::ParseSoapActionHeader("\"urn:x:service:Y:1#Browse\"", type, action), KIT_SUCCESS);
  EXPECT_EQ(type, "urn:x:service:Y:1");
  EXPECT_EQ(action, "Browse");
  for (const char* bad : {"", "\"\"", "urn:x#", "#Browse", "no-hash"})
    EXPECT_EQ(CSoapParser::ParseSoapActionHeader(bad, type, action), KIT_ERROR_INVALID_SYNTAX) << bad;
}

TEST(SoapParser, RefusesBadBodies) {
  const std::string call = std::string("<u:Echo xmlns:u=\"") + kType + "\"><Text>x</Text></u:Echo>";
  std::string deep = "<u:Echo xmlns:u=\"urn:x\">";
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  for (int i = 0; i < 5000; ++i) deep += "</a>";
  deep += "</u:Echo>";
  struct Case {
    std::string body;
    int result;
  } cases[] = {
      {"not xml at all", KIT_ERROR_INVALID_SYNTAX},
      {"<s:Envelope", KIT_ERROR_INVALID_SYNTAX},
      {Envelope(call, "http://example.invalid/envelope"), KIT_ERROR_INVALID_SYNTAX},
      {"<Envelope><Body>" + call + "</Body></Envelope>", KIT_ERROR_INVALID_SYNTAX},
      {Envelope(""), KIT_ERROR_INVALID_SYNTAX},
      {Envelope("<Echo><Text>x</Text></Echo>"), KIT_ERROR_INVALID_SYNTAX},
      {"<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
           Envelope(std::string("<u:Echo xmlns:u=\"") + kType + "\"><Text>&x;</Text></u:Echo>"),
       KIT_ERROR_INVALID_SYNTAX},
      {Envelope(std::string("<u:Echo xmlns:u=\"") + kType + "\"><Text><b>nested</b></Text></u:Echo>"),
       KIT_ERROR_INVALID_SYNTAX},
      {Envelope(deep), KIT_ERROR_INVALID_SYNTAX},
      {Envelope(std::string("<u:Echo xmlns:u=\"") + kType + "\"><Text>" + std::string(300 * 1024, 'x') +
                "</Text></u:Echo>"),
       KIT_ERROR_HTTP_TOO_LARGE},
  };
  for (const auto& c : cases) {
    CSoapRequest request;
    EXPECT_EQ(CSoapParser::ParseRequest(c.body, request), c.result) << c.body.substr(0, 80);
    EXPECT_TRUE(request.action.empty());
  }
}

TEST(SoapAction, ChecksArgumentsAndAnswersInDeclaredOrder) {
  CUpnpService service(kType, "urn:upnp-org:serviceId:Test", "Test");
  ASSERT_EQ(service.SetScpd(kScpd), KIT_SUCCESS);
  const CActionDescription* echo = service.Description().FindAction("echo");
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->name, "Echo");

  struct Case {
    const char *text, *count, *mode;
    bool ok;
  } cases[] = {
      {"hi", "3", "Fast", true},   {"", "0", "Slow", true},        {nullptr, "3", "Fast", false},
      {"hi", "-1", "Fast", false}, {"hi", "4294967296", "Fast", false}, {"hi", "x", "Fast", false},
      {"hi", "3", "fast", false},  {"hi", "3", nullptr, false},
  };
  for (const auto& c : cases) {
    CSoapAction action(kType, "Echo", echo);
    if (c.text)
      action.SetArgumentValue("Text", c.text);
    action.SetArgumentValue("Count", c.count);
    if (c.mode)
      action.SetArgumentValue("Mode", c.mode);
    EXPECT_EQ(action.VerifyInArguments(service.Description()) == KIT_SUCCESS, c.ok)
        << (c.text ? c.text : "-") << " " << c.count << " " << (c.mode ? c.mode : "-");
    if (!c.ok) {
      EXPECT_EQ(action.ErrorCode(), 402);
    }
  }
  CSoapAction action(kType, "Echo", echo);
  EXPECT_EQ(action.SetArgumentValue("Unknown", "1"), KIT_ERROR_NO_SUCH_ITEM);
  action.SetArgumentValue("Reply", "r<&>");
  action.SetOutArgumentsFromStateVariables(service);
  auto out = action.OutArguments();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first, "Reply");
  EXPECT_EQ(out[1], (std::pair<std::string, std::string>{"Total", "7"}));

  // Writer and parser meet: the answer reads back into a caller's action.
  CSoapAction caller(kType, "Echo", echo);
  ASSERT_EQ(CSoapParser::ParseResponse(CSoapWriter::Response(action), caller), KIT_SUCCESS);
  EXPECT_EQ(caller.GetArgumentValue("Reply"), "r<&>");
  EXPECT_EQ(caller.GetArgumentValue("Total"), "7");
  // Without a description the values are a call's: sent, never answered.
  CSoapAction bare(kType, "Echo", nullptr);
  bare.SetArgumentValue("Text", "sent");
  EXPECT_NE(CSoapWriter::Request(bare).find("<Text>sent</Text>"), std::string::npos);
  EXPECT_EQ(CSoapWriter::Response(bare).find("sent"), std::string::npos);
  EXPECT_TRUE(bare.OutArguments().empty());
  CSoapAction failed(kType, "Echo", echo);
  ASSERT_EQ(CSoapParser::ParseResponse(CSoapWriter::Fault(718, "Conflict"), failed), KIT_SUCCESS);
  EXPECT_EQ(failed.ErrorCode(), 718);
  EXPECT_EQ(failed.ErrorDescription(), "Conflict");

  CSoapRequest request;
  CSoapAction call(kType, "Echo", echo);
  call.SetArgumentValue("Count", "5");
  call.SetArgumentValue("Text", "t");
  ASSERT_EQ(CSoapParser::ParseRequest(CSoapWriter::Request(call), request), KIT_SUCCESS);
  ASSERT_EQ(request.arguments.size(), 2u);
  EXPECT_EQ(request.arguments[0].first, "Text");  // declared order, not the order set
  EXPECT_EQ(CSoapWriter::SoapActionHeader(call), std::string("\"") + kType + "#Echo\"");
}
