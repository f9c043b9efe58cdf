/*
 * Turns ContentDirectory calls into SOAP requests and their answers into plain structs.
 * ControlPath finds the path to post to, which the caller passes to CCdsClient. Browse and Search
 * build the argument XML and hand it to Call, which wraps it in an envelope, sends it and fills an
 * SCdsAnswer. The DIDL stays as text in that answer until Objects parses it, so a caller that
 * needs just the counts doesn't pay for the second parse.
 */
#pragma once
// A ContentDirectory client for the benchmarks: the control URL read from a
// device description, Browse and Search over a CHttpConnection, and the DIDL
// objects of an answer, read with pugixml.
#include <pugixml.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchHttp.h"

namespace bench {

// Call uses this both as the namespace of the action element and as the start of the SOAPACTION
// header, so the two agree.
constexpr const char* kCdsType = "urn:schemas-upnp-org:service:ContentDirectory:1";

struct SResource {
  std::string url;
  long long size = -1;  // -1 when not given
};

struct SDidlObject {
  bool container = false;
  std::string id, title;
  std::vector<SResource> resources;
  bool albumArt = false;
};

// When ok is false, error says why and the counts and didl keep their defaults.
struct SCdsAnswer {
  bool ok = false;
  std::string error;  // why it failed, short
  int numberReturned = 0, totalMatches = 0;
  std::string didl;
  std::vector<SDidlObject> Objects() const {
    std::vector<SDidlObject> objects;
    pugi::xml_document doc;
    if (!doc.load_string(didl.c_str())) return objects;
    // The default parse drops the XML declaration and comments, so the first child is the DIDL
    // root and its children are the objects.
    for (pugi::xml_node node : doc.first_child().children()) {
      SDidlObject object;
      object.container = std::string(node.name()) == "container";
      object.id = node.attribute("id").value();
      object.title = node.child_value("dc:title");
      for (pugi::xml_node res : node.children("res")) {
        const pugi::xml_attribute size = res.attribute("size");
        object.resources.push_back({res.child_value(), size ? size.as_llong() : -1});
      }
      // Art counts when it has its own element or when a res carries a thumbnail profile, such as
      // JPEG_TN, in its protocolInfo.
      object.albumArt = node.child("upnp:albumArtURI") || node.find_child([](pugi::xml_node res) {
        return std::string(res.name()) == "res" &&
               std::string(res.attribute("protocolInfo").value()).find("_TN") != std::string::npos;
      });
      objects.push_back(object);
    }
    return objects;
  }
};

// The path of the ContentDirectory control URL in a device description, "" when absent.
inline std::string ControlPath(const std::string& description) {
  pugi::xml_document doc;
  if (!doc.load_string(description.c_str())) return {};
  // Matching by local name ignores namespace prefixes, and the search from the root also reaches
  // services of embedded devices. The first ContentDirectory of whatever version is taken.
  for (pugi::xpath_node service : doc.select_nodes("//*[local-name()='service']")) {
    if (std::string(service.node().child_value("serviceType")).find(":ContentDirectory:") == std::string::npos)
      continue;
    std::string url = service.node().child_value("controlURL");
    const size_t scheme = url.find("://");
    if (scheme != std::string::npos) url = url.substr(url.find('/', scheme + 3));
    return url.empty() || url[0] == '/' ? url : "/" + url;
  }
  return {};
}

// Works character by character, so the ampersands it writes are not escaped again: "R&B" becomes
// "R&amp;B".
inline std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// Calls share one connection, so they must be made one after another.
class CCdsClient {
public:
  // `source`, when given, is the local address the client connects from.
  CCdsClient(std::string address, uint16_t port, std::string controlPath, std::string source = "")
      : m_host(address + ":" + std::to_string(port)), m_path(std::move(controlPath)),
        m_connection(address, port, 15000, std::move(source)) {}

  SCdsAnswer Browse(const std::string& id, int start, int count) {
    return Call("Browse", "<ObjectID>" + XmlEscape(id) +
                              "</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
                              "<StartingIndex>" + std::to_string(start) + "</StartingIndex><RequestedCount>" +
                              std::to_string(count) + "</RequestedCount><SortCriteria></SortCriteria>");
  }
  SCdsAnswer Search(const std::string& id, const std::string& criteria, int start, int count) {
    return Call("Search", "<ContainerID>" + XmlEscape(id) + "</ContainerID><SearchCriteria>" + XmlEscape(criteria) +
                              "</SearchCriteria><Filter>*</Filter><StartingIndex>" + std::to_string(start) +
                              "</StartingIndex><RequestedCount>" + std::to_string(count) +
                              "</RequestedCount><SortCriteria></SortCriteria>");
  }

private:
  // `args` goes into the envelope as it is, so callers must have escaped the values in it.
  SCdsAnswer Call(const std::string& action, const std::string& args) {
    const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
                             "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                             "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" + action +
                             " xmlns:u=\"" + kCdsType + "\">" + args + "</u:" + action + "></s:Body></s:Envelope>";
    SHttpAnswer http;
    SCdsAnswer answer;
    if (!m_connection.Exchange(SoapPost(m_host, m_path, std::string(kCdsType) + "#" + action, body), http)) {
      answer.error = "no answer";
      return answer;
    }
    // The body is parsed before the status is checked, because a SOAP fault arrives with an HTTP
    // error status and its details in XML.
    pugi::xml_document doc;
    if (!doc.load_string(http.body.c_str())) {
      answer.error = "HTTP " + std::to_string(http.status) + ", not XML";
      return answer;
    }
    auto value = [&](const char* name) {
      const pugi::xpath_node node = doc.select_node(("//*[local-name()='" + std::string(name) + "']").c_str());
      return std::string(node ? node.node().child_value() : "");
    };
    if (http.status != 200) {
      // A fault with code 701 and text "No such object" gives "UPnP error 701 No such object";
      // with neither, a status of 500 gives "UPnP error HTTP 500".
      const std::string code = value("errorCode"), text = value("errorDescription");
      answer.error = "UPnP error " + (code.empty() ? "HTTP " + std::to_string(http.status) : code) +
                     (text.empty() ? "" : " " + text);
      return answer;
    }
    answer.ok = true;
    // Result holds the DIDL as escaped text; pugixml has already decoded the entities, so this is
    // XML ready for Objects.
    answer.didl = value("Result");
    answer.numberReturned = std::atoi(value("NumberReturned").c_str());
    answer.totalMatches = std::atoi(value("TotalMatches").c_str());
    return answer;
  }

  std::string m_host, m_path;
  CHttpConnection m_connection;
};

}  // namespace bench
