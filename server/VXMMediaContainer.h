#pragma once
// A library folder as one DIDL-Lite container and one HTML row, written for
// the client device that asked. Made, written and deleted by one request thread.
#include <cstdint>
#include <string>

#include "kit/MediaObject.h"

class CDBDevice;
class CDBItemFolder;
class CHttpRequest;

class CVXMMediaContainer : public CMediaContainer {
public:
  // `folder` and `device` may be null; their fields then keep the defaults.
  CVXMMediaContainer(const CDBItemFolder* folder, const CDBDevice* device, const CHttpRequest& request);

  // Appends one <container> element (the title may be capitalised in place).
  int ToDidl(uint32_t mask, std::string& out);
  // Appends one table row of the web page; `index` picks the shading.
  int ToHtmlRow(std::string& out, int index) const;

  std::string HostPort;
  int MediaSubtype = 0;
  int DefinitionType = 0;
  bool ExtensionsDisabled = false;
  int DeviceAdvanced = 0;
};
