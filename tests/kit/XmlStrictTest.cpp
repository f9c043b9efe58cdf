// Every kind of text the kit writes, read by a strict parser (xmllint): SOAP
// answer, fault and request, event body, device and service descriptions,
// with values holding control characters and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <cstdio>

#include "DeviceHostFixture.h"
#include "kit/EventPublisher.h"
#include "kit/SoapWriter.h"
#include "kit/XmlText.h"

namespace {

// Control characters, stray and overlong bytes, a surrogate, U+FFFF, markup, and good UTF-8.
const std::string kDirty = std::string("a\x01 b\x1f|\xff\xfe|c\xc3|\xc0\xaf|\xed\xa0\x80|\xef\xbf\xbf|&<>\"'|") +
                           "\xc3\xa9\xe2\x9c\x93\xf0\x9f\x8e\xb5\t\n";
const std::string kClean = std::string("a b|\xef\xbf\xbd\xef\xbf\xbd|c\xef\xbf\xbd|\xef\xbf\xbd\xef\xbf\xbd|") +
                           "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd||&<>\"'|\xc3\xa9\xe2\x9c\x93\xf0\x9f\x8e\xb5\t\n";

// True when xmllint reads `text` as a well-formed document.
bool IsStrictXml(const std::string& text) {
  FILE* pipe = popen("xmllint --noout --nonet - 2>/dev/null", "w");
  if (!pipe)
    return false;
  fwrite(text.data(), 1, text.size(), pipe);
  const int status = pclose(pipe);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class XmlStrictTest : public upnptest::DeviceHostTest {
protected:
  std::unique_ptr<upnptest::CTestDevice> MakeDevice(CDeviceHost::Options options) override {
    auto made = std::make_unique<upnptest::CTestDevice>(std::move(options));
    made->friendly_name = "Media " + kDirty;
    made->model_description = kDirty;
    return made;
  }
};

}  // namespace

TEST(XmlText, KeepsOnlyXmlCharactersAndEscapes) {
  EXPECT_EQ(CXmlText::Clean(kDirty), kClean);
  EXPECT_EQ(CXmlText::Clean(std::string("a\0b", 3)), "ab");
  EXPECT_EQ(CXmlText::Escape("<a&b>\r\"\t"), "&lt;a&amp;b&gt;&#13;\"\t");
  EXPECT_EQ(CXmlText::Escape("\"x\"\t\n\x02", true), "&quot;x&quot;&#9;&#10;");
  for (const char* name : {"Result", "u:Browse", "A_ARG_TYPE_x.1", "x-y"})
    EXPECT_TRUE(CXmlText::IsName(name)) << name;
  for (const char* name : {"", "1a", "a b", "a:b:c", ":a", "a<", "-a", "a\x01"})
    EXPECT_FALSE(CXmlText::IsName(name)) << name;
}

// Element text as the SOAP writer writes it: clean text (markup, UTF-8,
// tab and line ends) and text that needs cleaning give the same references.
TEST(XmlText, AppendTextEscapesMarkupAndCleansTheRest) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"<a b=\"1\">x &amp; y</a>", "&lt;a b=\"1\"&gt;x &amp;amp; y&lt;/a&gt;"},
      {"\xc3\xa9t\xc3\xa9\t\r\n<\xf0\x9f\x8e\xb5>", "\xc3\xa9t\xc3\xa9\t\r\n&lt;\xf0\x9f\x8e\xb5&gt;"},
      {std::string(40, 'x') + "&" + std::string(40, 'y'), std::string(40, 'x') + "&amp;" + std::string(40, 'y')},
      {"a\x01<b\xff", "a&lt;b\xef\xbf\xbd"},
      {kDirty, "a b|\xef\xbf\xbd\xef\xbf\xbd|c\xef\xbf\xbd|\xef\xbf\xbd\xef\xbf\xbd|"
               "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd||&amp;&lt;&gt;\"'|\xc3\xa9\xe2\x9c\x93\xf0\x9f\x8e\xb5\t\n"},
  };
  for (const auto& c : cases) {
    std::string out = "<r>";
    CXmlText::AppendText(out, c.text);
    EXPECT_EQ(out, "<r>" + c.expected) << c.text;
  }
}

namespace {

// `text` escaped one byte at a time: the bytes of `escaped` as entities, the
// control byte 0x01 (not an XML character) dropped.
std::string ReferenceEscape(const std::string& text, const std::string& escaped) {
  std::string out;
  for (char c : text) {
    if (c == '\x01') continue;
    if (escaped.find(c) == std::string::npos) { out += c; continue; }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      default: out += "&#13;"; break;
    }
  }
  return out;
}

}  // namespace

// Each writer against a byte-at-a-time reference, with each special byte at
// every place of texts up to 40 bytes long (the block scans and their tails).
TEST(XmlText, EverySpecialByteAtEveryPlace) {
  for (char special : std::string("&<>\"\t\n\r\x01")) {
    for (size_t size = 1; size <= 40; ++size) {
      for (size_t at = 0; at < size; ++at) {
        std::string text(size, 'x');
        text[at] = special;
        const std::string shown = "byte " + std::to_string(special) + " at " + std::to_string(at) + " of " +
                                  std::to_string(size);
        EXPECT_EQ(CXmlText::Escape(text, true), ReferenceEscape(text, "&<>\"\t\n\r")) << shown;
        EXPECT_EQ(CXmlText::Escape(text, false), ReferenceEscape(text, "&<>\r")) << shown;
        EXPECT_EQ(CXmlText::Clean(text), ReferenceEscape(text, "")) << shown;
        std::string out;
        CXmlText::AppendText(out, text);
        EXPECT_EQ(out, ReferenceEscape(text, "&<>")) << shown;
      }
    }
  }
}

TEST(XmlText, TwoEscapedBytesAtEveryPairOfPlaces) {
  for (size_t size = 2; size <= 40; ++size) {
    for (size_t first = 0; first < size; ++first) {
      for (size_t second = first + 1; second < size; ++second) {
        std::string text(size, 'x');
        text[first] = '&';
        text[second] = '"';
        const std::string shown = "at " + std::to_string(first) + " and " + std::to_string(second) + " of " +
                                  std::to_string(size);
        EXPECT_EQ(CXmlText::Escape(text, true), ReferenceEscape(text, "&<>\"\t\n\r")) << shown;
        EXPECT_EQ(CXmlText::Escape(text, false), ReferenceEscape(text, "&<>\r")) << shown;
        std::string out;
        CXmlText::AppendText(out, text);
        EXPECT_EQ(out, ReferenceEscape(text, "&<>")) << shown;
      }
    }
  }
}

TEST_F(XmlStrictTest, EveryDocumentTheKitWritesIsStrictXml) {
  // The answer to a call whose argument arrived with a character reference to
  // a control character and raw bytes that are not UTF-8.
  auto answer = Soap("Echo", Call("Echo", "<Text>a&#1; b&#x1F;|\xff\xfe|c\xc3|</Text><Count>1</Count>"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  CSoapAction read(upnptest::kServiceType, "Echo", nullptr);
  ASSERT_EQ(CSoapParser::ParseResponse(answer.body, read), KIT_SUCCESS);
  EXPECT_EQ(read.GetArgumentValue("Reply"), "a b|\xef\xbf\xbd\xef\xbf\xbd|c\xef\xbf\xbd|/1");

  CUpnpService* service = device->FindServiceById(upnptest::kServiceId);
  const CActionDescription* echo = service->Description().FindAction("Echo");
  CSoapAction request(upnptest::kServiceType, "Echo", echo);
  request.SetArgumentValue("Text", kDirty);
  request.SetArgumentValue("Count", "1");
  CSoapAction reply(upnptest::kServiceType, "Echo", echo);
  reply.SetArgumentValue("Reply", kDirty);
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"SOAP answer over HTTP", answer.body},
      {"SOAP answer", CSoapWriter::Response(reply)},
      {"SOAP fault", CSoapWriter::Fault(714, kDirty)},
      {"SOAP fault of the device", Soap("Nope", Call("Nope", "")).body},
      {"SOAP request", CSoapWriter::Request(request)},
      {"event body", CEventPublisher::PropertySet({{"SystemUpdateID", kDirty}, {"ContainerUpdateIDs", "x"}})},
      {"device description", Send("GET", "/DeviceDescription.xml").body},
      {"service description", Send("GET", service->ScpdUrl()).body},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.text.empty()) << c.name;
    EXPECT_TRUE(IsStrictXml(c.text)) << c.name << ":\n" << c.text.substr(0, 400);
  }
  // The cleaned values read back.
  CSoapAction fault(upnptest::kServiceType, "Echo", nullptr);
  ASSERT_EQ(CSoapParser::ParseResponse(CSoapWriter::Fault(714, kDirty), fault), KIT_SUCCESS);
  EXPECT_EQ(fault.ErrorDescription(), kClean.substr(0, kClean.size() - 2));  // trimmed
  EXPECT_NE(Send("GET", "/DeviceDescription.xml").body.find("<friendlyName>Media a b|"), std::string::npos);
}
