#pragma once
// The UPnP MediaServer device on one local address: its ContentDirectory and
// ConnectionManager services answered by the media-server base and the
// library delegate, and its own actions (the Samsung feature list and
// bookmark, the media receiver registrar's answers).
#include <pugixml.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/RateLimiter.h"
#include "server/DBMediaServerDelegate.h"
#include "server/MediaServerBase.h"

class CDBDevice;

class CDBMediaServer : public CDBMediaServerDelegate, public CMediaServerBase {
public:
  // `devices` must outlive the device.
  CDBMediaServer(Options options, CDevices& devices, std::string friendlyName, std::string uuid);
  ~CDBMediaServer() override;

  // ---- Device side (description per client, icons, access gate, headers)
  // The description document as `client` sees it.
  int GetDescription(std::string& text, const CDBDevice& client);
  // One more SSDP announcement task: after 8 s, then every 30 s (power resume).
  int ResendServerAdvertisment();
  // The HTTP entry of every request: the access gate, then the dispatch.
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override;

protected:
  int SetupIcons() override;
  int ProcessGetDescription(const CHttpRequest& request, CHttpResponse& response) override;
  int SetupServices() override;
  int OnAction(CSoapAction& action, const CHttpRequest& request) override;
  bool ChecksOwnArguments(const std::string& action) const override;
  // A copy of the client the access gate identified for `request`, when it
  // did; else identified anew.
  std::unique_ptr<CDBDevice> IdentifyClient(const CHttpRequest& request) override;

private:
  int WriteClientDevice(pugi::xml_node root, const CDBDevice& client);
  // True when the request's Host names this server (or is absent, as from an
  // HTTP/1.0 device); one Host field at most.
  bool NamesThisServer(const CHttpRequest& request) const;
  // Identifies the client and applies the access rules; KIT_SUCCESS with
  // `client` set (it may stay null only for a description request).
  int CheckAccess(const CHttpRequest& request, bool description, std::unique_ptr<CDBDevice>& client);
  int DescribeTo(const CHttpRequest& request, CHttpResponse& response, const CDBDevice* client);
  // Answers `request` for its identified `client`, which the delegate's
  // operations reuse meanwhile.
  int DispatchFor(const CHttpRequest& request, CHttpResponse& response, const CDBDevice& client);

  int OnGetFeatureList(CSoapAction& action, const CHttpRequest& request);
  // Stores a position for a file of the library; refuses other ids (701),
  // arguments beyond what a position needs (402) and a client over its rate.
  int OnSetBookmark(CSoapAction& action, const CHttpRequest& request);
  bool AllowBookmark(const std::string& client);
  // The client, unless its manufacturer extensions are off (then 401 is set,
  // `refused` is true and null is returned).
  std::unique_ptr<CDBDevice> ExtensionsClient(CSoapAction& action, const CHttpRequest& request, bool& refused);

  const std::vector<std::string> m_names;  // this machine's names (CAccessControl::MachineNames)
  // Clients identified by the access gate, by the request being answered.
  std::mutex m_clientsLock;
  std::unordered_map<const CHttpRequest*, const CDBDevice*> m_clients;

  // Bookmarks per client address.
  std::mutex m_bookmarkLock;
  CRateLimiter m_bookmarkRate;
};
