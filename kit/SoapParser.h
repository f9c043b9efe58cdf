#pragma once
// Reads SOAP 1.1 envelopes of UPnP control: action requests on the device
// side, answers and faults on the control-point side. Refuses bodies that are
// not XML, too large, too deep, carry a DOCTYPE or use a wrong namespace.
#include <string>
#include <utility>
#include <vector>

class CSoapAction;

struct CSoapRequest {
  std::string service_type;  // namespace of the body's action element
  std::string action;        // local name of that element
  std::vector<std::pair<std::string, std::string>> arguments;  // in document order
};

class CSoapParser {
public:
  static constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
  static constexpr size_t kMaxBody = 256 * 1024;
  static constexpr int kMaxDepth = 8;
  static constexpr size_t kMaxArguments = 64;

  // `"urn:...:service:X:1#Action"` (quotes optional) into type and action.
  // KIT_ERROR_INVALID_SYNTAX when malformed.
  static int ParseSoapActionHeader(const std::string& header, std::string& service_type,
                                   std::string& action);
  // A request envelope. KIT_SUCCESS, KIT_ERROR_HTTP_TOO_LARGE or KIT_ERROR_INVALID_SYNTAX.
  static int ParseRequest(const std::string& body, CSoapRequest& out);
  // An answer to `action` (HTTP `status`): out-arguments into the action, or a
  // fault's errorCode and errorDescription as its error. KIT_SUCCESS when the
  // body was a well-formed answer or fault.
  static int ParseResponse(const std::string& body, CSoapAction& action);
};
