#include "kit/SoapWriter.h"

#include <pugixml.hpp>
#include <sstream>

#include "kit/SoapAction.h"
#include "kit/SoapParser.h"
#include "kit/XmlText.h"

namespace {

pugi::xml_node Envelope(pugi::xml_document& doc) {
  pugi::xml_node envelope = doc.append_child("s:Envelope");
  envelope.append_attribute("xmlns:s") = CSoapParser::kEnvelopeNamespace;
  envelope.append_attribute("s:encodingStyle") = "http://schemas.xmlsoap.org/soap/encoding/";
  return envelope.append_child("s:Body");
}

// The document holds no declaration node: the one written here is the only one.
std::string Text(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + out.str();
}

std::string Call(const CSoapAction& action, const std::string& suffix,
                 const CSoapAction::Arguments& arguments) {
  pugi::xml_document doc;
  pugi::xml_node body = Envelope(doc);
  pugi::xml_node call = body.append_child(("u:" + action.Name() + suffix).c_str());
  call.append_attribute("xmlns:u") = CXmlText::Clean(action.ServiceType()).c_str();
  for (const auto& [name, value] : arguments) {
    if (CXmlText::IsName(name))
      CXmlText::AddChild(call, name.c_str(), value);
  }
  return Text(doc);
}

}  // namespace

std::string CSoapWriter::Request(const CSoapAction& action) {
  return Call(action, "", action.InArguments());
}

std::string CSoapWriter::SoapActionHeader(const CSoapAction& action) {
  return "\"" + action.ServiceType() + "#" + action.Name() + "\"";
}

std::string CSoapWriter::Response(const CSoapAction& action) {
  return Call(action, "Response", action.OutArguments());
}

std::string CSoapWriter::Fault(int code, const std::string& description) {
  pugi::xml_document doc;
  pugi::xml_node body = Envelope(doc);
  pugi::xml_node fault = body.append_child("s:Fault");
  fault.append_child("faultcode").text().set("s:Client");
  fault.append_child("faultstring").text().set("UPnPError");
  pugi::xml_node error = fault.append_child("detail").append_child("UPnPError");
  error.append_attribute("xmlns") = "urn:schemas-upnp-org:control-1-0";
  error.append_child("errorCode").text().set(code);
  CXmlText::AddChild(error, "errorDescription", description);
  return Text(doc);
}
