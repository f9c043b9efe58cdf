#pragma once
// SOAP calls sent with curl from the namespace's second address, and their
// answers read back with pugixml.
#include <pugixml.hpp>

#include <cstdio>
#include <string>

#include "support/NetNs.h"
#include "support/TestEnv.h"

namespace servertest {

struct SSoapAnswer {
  int status = 0;      // HTTP status, 0 when curl failed
  std::string body;
  int errorCode = 0;   // UPnP error of a fault
  // An out-argument of the answer ("" when absent).
  std::string Arg(const std::string& name) const {
    pugi::xml_document doc;
    if (!doc.load_string(body.c_str()))
      return {};
    for (pugi::xpath_node node : doc.select_nodes(("//*[local-name()='" + name + "']").c_str()))
      return node.node().child_value();
    return {};
  }
};

inline std::string Envelope(const std::string& action, const std::string& type, const std::string& args) {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" + action + " xmlns:u=\"" + type +
         "\">" + args + "</u:" + action + "></s:Body></s:Envelope>";
}

inline std::string Browse(const std::string& id, const std::string& flag, uint32_t start, uint32_t count,
                          const std::string& filter = "*", const std::string& sort = "") {
  return "<ObjectID>" + id + "</ObjectID><BrowseFlag>" + flag + "</BrowseFlag><Filter>" + filter +
         "</Filter><StartingIndex>" + std::to_string(start) + "</StartingIndex><RequestedCount>" +
         std::to_string(count) + "</RequestedCount><SortCriteria>" + sort + "</SortCriteria>";
}

// POSTs `args` as `action` to the service's control URL with curl.
inline SSoapAnswer Call(const std::string& base, const std::string& controlPath, const std::string& serviceType,
                        const std::string& action, const std::string& args, const std::string& userAgent,
                        const std::string& folder) {
  const std::string bodyPath = folder + "soap-body.xml", outPath = folder + "soap-answer.xml";
  vxmtest::WriteFile(bodyPath, Envelope(action, serviceType, args));
  const std::string command = "curl -s --max-time 20 --interface " + std::string(vxmtest::kAddrB) + " -o '" +
                              outPath + "' -w '%{http_code}' -A '" + userAgent +
                              "' -H 'Content-Type: text/xml; charset=\"utf-8\"' -H 'SOAPACTION: \"" + serviceType +
                              "#" + action + "\"' --data-binary @'" + bodyPath + "' '" + base + controlPath + "'";
  SSoapAnswer answer;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char code[16] = {0};
    if (fgets(code, sizeof code, pipe))
      answer.status = std::atoi(code);
    pclose(pipe);
  }
  answer.body = vxmtest::ReadFile(outPath);
  const std::string error = answer.Arg("errorCode");
  answer.errorCode = error.empty() ? 0 : std::atoi(error.c_str());
  return answer;
}

}  // namespace servertest
