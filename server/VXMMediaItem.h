#pragma once
// A library file as one DIDL-Lite item and one HTML row, written for the
// client device that asked, with its resources, the Sony and Samsung extras
// and the Samsung bookmark. Made, written and deleted by one request thread.
#include <cstdint>
#include <string>
#include <vector>

#include "core/library/ExternalSubtitleURL.h"
#include "kit/MediaObject.h"

class CDBDevice;
class CDBItemFile;
class CHttpRequest;

class CVXMMediaItem : public CMediaItem {
public:
  // `file` and `device` may be null; their fields then keep the defaults.
  CVXMMediaItem(const CDBItemFile* file, const CDBDevice* device, const CHttpRequest& request);
  // `hostPort`: CMediaObjectText::HostPort of the request.
  CVXMMediaItem(const CDBItemFile* file, const CDBDevice* device, std::string hostPort);

  // Makes the item what the constructor makes of `file` and `device` (the
  // host and port stay), keeping the room its texts and lists have taken:
  // one item serves every file of an answer.
  void Reset(const CDBItemFile* file, const CDBDevice* device);

  // Appends one <item> element (title, creator and genre may change in place).
  // The Samsung block reads the bookmark on the calling thread's main connection.
  int ToDidl(uint32_t mask, std::string& out);
  int ToHtmlRow(std::string& out, int index) const;

  std::vector<CExternalSubtitleURL> Externals;
  int DefinitionType = 0;
  int64_t DeviceID = 0;
  int64_t FileID = 0;
  int PlayCount = 0;
  int Rating = 0;
  bool ForceResourceAttributes = false;
  std::string HostPort;
  bool WritePath = false;
  std::string Path;  // the file's, kept when WritePath
  int DeviceAdvanced = 0;

private:
  void WriteResource(const CMediaResource& res, uint32_t mask, std::string& out) const;
  void WriteSamsung(std::string& out) const;
  void WriteSamsungMetadata(const std::string& url, std::string& out) const;
};
