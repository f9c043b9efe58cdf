#pragma once
// Writes SOAP 1.1 envelopes of UPnP control: requests, answers and faults.
#include <string>

class CSoapAction;

class CSoapWriter {
public:
  // The request body for `action` with its in-arguments.
  static std::string Request(const CSoapAction& action);
  // The SOAPACTION header value: "\"<service type>#<action>\"".
  static std::string SoapActionHeader(const CSoapAction& action);
  // The answer body with the out-arguments in their declared order.
  static std::string Response(const CSoapAction& action);
  // A UPnPError fault.
  static std::string Fault(int code, const std::string& description);
};
