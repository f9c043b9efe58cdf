#include "kit/SoapWriter.h"

#include "kit/SoapAction.h"
#include "kit/SoapParser.h"
#include "kit/XmlText.h"

// Each envelope is written straight into one string, in the bytes a DOM
// writer's raw output gives: element text escapes &, < and >; the one
// attribute value written from outside also escapes " and the tab, line feed
// and CR (as two-digit references).
namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>";
constexpr std::string_view kFoot = "</s:Body></s:Envelope>";

void AppendAttribute(std::string& out, std::string_view value) {
  for (char c : CXmlText::Clean(value)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#09;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

void AppendElement(std::string& out, std::string_view name, std::string_view value) {
  out += '<';
  out += name;
  out += '>';
  CXmlText::AppendText(out, value);
  out += "</";
  out += name;
  out += '>';
}

std::string Call(const CSoapAction& action, const char* suffix, bool out) {
  // A name ends at a NUL, as in a C string.
  std::string element = "u:" + action.Name() + suffix;
  element.resize(std::string_view(element.c_str()).size());
  size_t size = kHead.size() + kFoot.size() + 2 * element.size() + action.ServiceType().size() + 32;
  action.VisitArguments(out, [&size](const std::string& name, const std::string& value) {
    size += 2 * name.size() + value.size() + value.size() / 4 + 5;
  });
  std::string text;
  text.reserve(size);
  text += kHead;
  text += '<';
  text += element;
  text += " xmlns:u=\"";
  AppendAttribute(text, action.ServiceType());
  text += '"';
  const size_t open = text.size();
  text += '>';
  action.VisitArguments(out, [&text](const std::string& name, const std::string& value) {
    if (CXmlText::IsName(name))
      AppendElement(text, name, value);
  });
  if (text.size() == open + 1) {  // no child: an empty-element tag
    text.insert(open, 1, '/');
  } else {
    text += "</";
    text += element;
    text += '>';
  }
  text += kFoot;
  return text;
}

}  // namespace

std::string CSoapWriter::Request(const CSoapAction& action) {
  return Call(action, "", false);
}

std::string CSoapWriter::SoapActionHeader(const CSoapAction& action) {
  return "\"" + action.ServiceType() + "#" + action.Name() + "\"";
}

std::string CSoapWriter::Response(const CSoapAction& action) {
  return Call(action, "Response", true);
}

std::string CSoapWriter::Fault(int code, const std::string& description) {
  std::string text(kHead);
  text += "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
          "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>";
  text += std::to_string(code);
  text += "</errorCode>";
  AppendElement(text, "errorDescription", description);
  text += "</UPnPError></detail></s:Fault>";
  text += kFoot;
  return text;
}
