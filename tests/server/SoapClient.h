#pragma once
// SOAP calls sent with curl from the namespace's second address, and their
// answers read back with pugixml.
#include <pugixml.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "server/MediaServerBase.h"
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

// Browses the tree from the root as a client of `agent` (at most 300
// containers), handing every object to `visit` until it returns true; `didl`
// gets every page's DIDL text when given.
inline void WalkObjects(const std::string& base, const std::string& folder, const std::string& agent,
                        const std::function<bool(pugi::xml_node)>& visit, std::string* didl = nullptr) {
  std::vector<std::string> todo = {"0"};
  for (int walked = 0; !todo.empty() && walked < 300; ++walked) {
    const std::string id = todo.back();
    todo.pop_back();
    const servertest::SSoapAnswer answer =
        Call(base, "", CMediaServerBase::kContentDirectoryType, "Browse",
                         Browse(id, "BrowseDirectChildren", 0, 100), agent, folder);
    if (didl)
      *didl += answer.Arg("Result");
    pugi::xml_document doc;
    if (!doc.load_string(answer.Arg("Result").c_str()))
      continue;
    for (pugi::xml_node node : doc.child("DIDL-Lite").children()) {
      if (std::string(node.name()) == "container")
        todo.push_back(node.attribute("id").value());
      if (visit(node))
        return;
    }
  }
}

// The resource URL of every item title under the root.
inline std::map<std::string, std::string> ItemUrls(const std::string& base, const std::string& folder) {
  std::map<std::string, std::string> urls;
  WalkObjects(base, folder, "curl/7.88.1", [&urls](pugi::xml_node node) {
    if (std::string(node.name()) != "container" && node.child("res"))
      urls[node.child_value("dc:title")] = node.child_value("res");
    return false;
  });
  return urls;
}

}  // namespace servertest
