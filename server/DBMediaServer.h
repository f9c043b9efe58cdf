#pragma once
// The UPnP MediaServer device on one local address: its ContentDirectory and
// ConnectionManager services answered by the media-server base and the
// library delegate, and its own actions (the Samsung feature list and
// bookmark, the media receiver registrar's answers).
#include <memory>
#include <string>

#include "server/DBMediaServerDelegate.h"
#include "server/MediaServerBase.h"

class CDBDevice;

class CDBMediaServer : public CDBMediaServerDelegate, public CMediaServerBase {
public:
  // `devices` must outlive the device.
  CDBMediaServer(Options options, CDevices& devices, std::string friendlyName, std::string uuid);
  ~CDBMediaServer() override;

protected:
  int SetupServices() override;
  int OnAction(CSoapAction& action, const CHttpRequest& request) override;
  bool ChecksOwnArguments(const std::string& action) const override;

private:
  int OnGetFeatureList(CSoapAction& action, const CHttpRequest& request);
  int OnSetBookmark(CSoapAction& action, const CHttpRequest& request);
  // The client, unless its manufacturer extensions are off (then 401 is set,
  // `refused` is true and null is returned).
  std::unique_ptr<CDBDevice> ExtensionsClient(CSoapAction& action, const CHttpRequest& request, bool& refused);
};
