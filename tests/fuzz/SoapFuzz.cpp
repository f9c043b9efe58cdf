// libFuzzer target: SOAP bodies and SOAPACTION headers come from anyone on the
// network. Parsing must stay in bounds, and what the writers make of the parsed
// values must hold only XML 1.0 characters in well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/StringUtils.h"
#include "kit/SoapAction.h"
#include "kit/SoapParser.h"
#include "kit/SoapWriter.h"
#include "kit/XmlText.h"

namespace {

void CheckClean(const std::string& text) {
  const std::string clean = CXmlText::Clean(text);
  if (!vxm::IsValidUtf8(clean) || CXmlText::Clean(clean) != clean || clean.find('\0') != std::string::npos)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string type, name;
  CSoapParser::ParseSoapActionHeader(text, type, name);
  CheckClean(text);

  CSoapRequest request;
  if (CSoapParser::ParseRequest(text, request) == 0) {
    CSoapAction action(request.service_type, request.action, nullptr);
    for (const auto& [arg, value] : request.arguments) {
      action.SetArgumentValue(arg, value);
      CheckClean(value);
    }
    CSoapAction answer(request.service_type, request.action, nullptr);
    CSoapParser::ParseResponse(CSoapWriter::Response(action), answer);
    CSoapRequest again;
    CSoapParser::ParseRequest(CSoapWriter::Request(action), again);
  }
  CSoapAction browse("urn:schemas-upnp-org:service:ContentDirectory:1", "Browse", nullptr);
  CSoapParser::ParseResponse(text, browse);
  CheckClean(browse.ErrorDescription());
  return 0;
}
