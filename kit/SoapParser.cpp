#include "kit/SoapParser.h"

#include "common/StringUtils.h"
#include "kit/Result.h"
#include "kit/SoapAction.h"
#include "kit/XmlReader.h"

namespace {

// The first element child of Body after checking the envelope, or an empty node.
pugi::xml_node BodyElement(const pugi::xml_document& doc) {
  pugi::xml_node envelope = doc.document_element();
  if (CXmlReader::LocalName(envelope) != "Envelope" ||
      CXmlReader::NamespaceOf(envelope) != CSoapParser::kEnvelopeNamespace)
    return {};
  pugi::xml_node body = CXmlReader::Child(envelope, "Body");
  if (!body || CXmlReader::NamespaceOf(body) != CSoapParser::kEnvelopeNamespace)
    return {};
  for (pugi::xml_node child = body.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element)
      return child;
  }
  return {};
}

// Element children as name/value pairs; false when one has element children itself.
bool ReadArguments(const pugi::xml_node& parent, std::vector<std::pair<std::string, std::string>>& out) {
  for (pugi::xml_node arg = parent.first_child(); arg; arg = arg.next_sibling()) {
    if (arg.type() != pugi::node_element)
      continue;
    if (arg.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; }))
      return false;
    if (out.size() >= CSoapParser::kMaxArguments)
      return false;
    out.emplace_back(std::string(CXmlReader::LocalName(arg)), arg.text().get());
  }
  return true;
}

}  // namespace

int CSoapParser::ParseSoapActionHeader(const std::string& header, std::string& service_type,
                                       std::string& action) {
  std::string text = vxm::Trim(header);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  size_t hash = text.rfind('#');
  if (hash == std::string::npos || hash == 0 || hash + 1 == text.size())
    return KIT_ERROR_INVALID_SYNTAX;
  service_type = text.substr(0, hash);
  action = text.substr(hash + 1);
  return KIT_SUCCESS;
}

int CSoapParser::ParseRequest(const std::string& body, CSoapRequest& out) {
  out = CSoapRequest{};
  pugi::xml_document doc;
  if (int result = CXmlReader::Parse(body, doc, kMaxBody, kMaxDepth); result != KIT_SUCCESS)
    return result;
  pugi::xml_node call = BodyElement(doc);
  if (!call)
    return KIT_ERROR_INVALID_SYNTAX;
  out.service_type = CXmlReader::NamespaceOf(call);
  out.action = std::string(CXmlReader::LocalName(call));
  if (out.service_type.empty() || out.action.empty() || !ReadArguments(call, out.arguments)) {
    out = CSoapRequest{};
    return KIT_ERROR_INVALID_SYNTAX;
  }
  return KIT_SUCCESS;
}

int CSoapParser::ParseResponse(const std::string& body, CSoapAction& action) {
  pugi::xml_document doc;
  if (int result = CXmlReader::Parse(body, doc, 16 * 1024 * 1024, 16); result != KIT_SUCCESS)
    return result;
  pugi::xml_node answer = BodyElement(doc);
  if (!answer)
    return KIT_ERROR_INVALID_SYNTAX;
  if (CXmlReader::LocalName(answer) == "Fault") {
    pugi::xml_node detail = CXmlReader::Child(answer, "detail");
    pugi::xml_node error = CXmlReader::Child(detail, "UPnPError");
    int code = 0;
    if (!vxm::ParseInt(CXmlReader::ChildText(error, "errorCode"), code) || code == 0)
      code = 501;
    action.SetError(code, CXmlReader::ChildText(error, "errorDescription"));
    return KIT_SUCCESS;
  }
  if (CXmlReader::LocalName(answer) != action.Name() + "Response")
    return KIT_ERROR_INVALID_SYNTAX;
  std::vector<std::pair<std::string, std::string>> values;
  if (!ReadArguments(answer, values))
    return KIT_ERROR_INVALID_SYNTAX;
  for (const auto& [name, value] : values) action.SetArgumentValue(name, value);
  return KIT_SUCCESS;
}
