// The device description written per client, the device icons and the
// re-announcement after a power resume.
#include <FreeImage.h>  // the save flags
#include <unistd.h>

#include <optional>

#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/devices/Device.h"
#include "core/info/ImageHelper.h"
#include "kit/LogManager.h"
#include "kit/XmlText.h"
#include "server/DBMediaServer.h"
#include "server/RegistrarService.h"

namespace {

constexpr const char* kDlnaNs = "urn:schemas-dlna-org:device-1-0";
constexpr const char* kSonyNs = "urn:schemas-sonycom:av";
constexpr const char* kSamsungNs = "http://www.sec.co.kr/dlna";
constexpr const char* kMicrosoftNs = "urn:schemas-microsoft-com:WMPNSS-1-0";
constexpr const char* kRegistrarId = CRegistrarService::kId;

// Compared with the DescriptionType of the client's definition, so the numbers must stay in step
// with the stored definitions. kNone is also what a client without a definition gets.
enum EDescription { kNone = 0, kXbox360 = 1, kDlink = 2, kSamsung = 3, kSamsungNoDcm = 4, kPs3 = 5 };

struct SIdentity {
  std::string friendlyName, manufacturer, manufacturerUrl, modelName, modelUrl, modelNumber;
};

struct SIconSpec {
  const char* file;
  int size;
  int format;
  int flags;
  const char* mime;
  const char* url;
};

// Two source pictures are offered as PNG and as JPEG, which makes four icons. The ending of the
// URL has to agree with the format and the MIME type of its row, since SetupIcons passes them on
// unchecked.
constexpr SIconSpec kIcons[] = {
    {"Vexmira-120x120.vxmi", 120, CImageHelper::kFormatPng, PNG_Z_NO_COMPRESSION, "image/png", "/icon/120x120.png"},
    {"Vexmira-48x48.vxmi", 48, CImageHelper::kFormatPng, PNG_Z_NO_COMPRESSION, "image/png", "/icon/48x48.png"},
    {"Vexmira-120x120.vxmi", 120, CImageHelper::kFormatJpeg, CImageHelper::kThumbnailFlags, "image/jpeg",
     "/icon/120x120.jpg"},
    {"Vexmira-48x48.vxmi", 48, CImageHelper::kFormatJpeg, CImageHelper::kThumbnailFlags, "image/jpeg",
     "/icon/48x48.jpg"},
};

// A client without a definition counts as type 0, so the callers can compare without testing the
// pointer and such a client gets the plain description.
int DescriptionType(const CDBDevice& client) { return client.Definition ? client.Definition->DescriptionType : 0; }
int ClientType(const CDBDevice& client) { return client.Definition ? client.Definition->Type : 0; }

// An element with a prefix that declares its own namespace.
void AddOwnNs(pugi::xml_node parent, const char* prefix, const char* name, const char* ns, const std::string& text) {
  // Declaring the prefix on the element itself keeps the document well formed for prefixes that
  // the root does not declare, such as "microsoft", or "av" for a client whose type is not 1.
  pugi::xml_node node = parent.append_child((std::string(prefix) + ":" + name).c_str());
  node.append_attribute((std::string("xmlns:") + prefix).c_str()) = ns;
  node.text().set(text.c_str());
}

}  // namespace

// Builds the document in memory for one client and assigns `text` only at the end, so a failure in
// WriteClientDevice leaves the caller's string as it was.
int CDBMediaServer::GetDescription(std::string& text, const CDBDevice& client) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  root.append_attribute("xmlns") = "urn:schemas-upnp-org:device-1-0";
  root.append_attribute("xmlns:dlna") = kDlnaNs;
  const int description = DescriptionType(client);
  // The "sec" prefix must be declared here because WriteClientDevice adds the sec: elements
  // without a namespace of their own. Client type 3 gets the declaration even when its description
  // type adds no such element.
  if (description == kSamsung || description == kSamsungNoDcm || ClientType(client) == 3)
    root.append_attribute("xmlns:sec") = kSamsungNs;
  else if (ClientType(client) == 1)
    root.append_attribute("xmlns:av") = kSonyNs;
  pugi::xml_node spec = root.append_child("specVersion");
  spec.append_child("major").text().set(1);
  spec.append_child("minor").text().set(0);
  if (int result = WriteClientDevice(root, client); result != KIT_SUCCESS) {
    LOG_VXMM(LOG_SEVERE, "NPT_CHECK failed, result=%d (%s) [%s]", result, KitResultText(result),
             "WriteClientDevice(root, client)");
    return result;
  }
  text = SaveDocument(doc);
  return KIT_SUCCESS;
}

// Appends the device element below `root`. The identity starts from the server's own settings and
// is then adjusted by description type, so the lines that write it need no further cases.
int CDBMediaServer::WriteClientDevice(pugi::xml_node root, const CDBDevice& client) {
  const int description = DescriptionType(client);
  const std::string version = CDBFuncs::GetFileVersion();
  SIdentity identity{friendly_name, manufacturer, manufacturer_url, model_name, model_url, version};
  // For this type the whole identity is replaced; of the server's own values only the friendly
  // name is kept, with a suffix: "Den" becomes "Den: 1". The D-Link type changes nothing but the
  // manufacturer's address.
  if (description == kXbox360)
    identity = {friendly_name + ": 1",
                "Microsoft Corporation",
                "http://www.microsoft.com/",
                "Windows Media Player Sharing",
                "http://go.microsoft.com/fwlink/LinkId=105926",
                "12.0"};
  else if (description == kDlink)
    identity.manufacturerUrl = "http://www.dlink.com/";

  pugi::xml_node device = root.append_child("device");
  CXmlText::AddChild(device, "deviceType", device_type);
  CXmlText::AddChild(device, "modelDescription", model_description);
  CXmlText::AddChild(device, "friendlyName", identity.friendlyName);
  CXmlText::AddChild(device, "manufacturer", identity.manufacturer);
  // The two web addresses are optional: left out while none is configured.
  if (!identity.manufacturerUrl.empty())
    CXmlText::AddChild(device, "manufacturerURL", identity.manufacturerUrl);
  CXmlText::AddChild(device, "modelName", identity.modelName);
  if (!identity.modelUrl.empty())
    CXmlText::AddChild(device, "modelURL", identity.modelUrl);
  CXmlText::AddChild(device, "modelNumber", identity.modelNumber);
  if (description == kXbox360)
    AddOwnNs(device, "microsoft", "magicPacketWakeSupported", kMicrosoftNs, "1");
  // The serial number is the file version for every client, also where the model number was
  // replaced by "12.0".
  CXmlText::AddChild(device, "serialNumber", version);
  CXmlText::AddChild(device, "UDN", "uuid:" + uuid);
  CXmlText::AddChild(device, "presentationURL", presentation_url);
  if (description == kSamsung || description == kSamsungNoDcm) {
    // The variant without DCM drops "DCM10" and also "getCaptionInfoEx.sec". The same list goes
    // out under both element names below.
    const char* caps = description == kSamsung
                           ? "smi,DCM10,getMediaInfo.sec,getCaptionInfo.sec,getCaptionInfoEx.sec"
                           : "smi,getMediaInfo.sec,getCaptionInfo.sec";
    CXmlText::AddChild(device, "sec:ProductCap", caps);
    CXmlText::AddChild(device, "sec:X_ProductCap", caps);
  }
  // One element is written for each document class; an empty entry is skipped so that no empty
  // X_DLNADOC appears.
  for (const auto& doc : dlna_docs) {
    if (!doc.empty())
      AddOwnNs(device, "dlna", "X_DLNADOC", kDlnaNs, doc);
  }
  if (!dlna_caps.empty())
    AddOwnNs(device, "dlna", "X_DLNACAP", kDlnaNs, dlna_caps);
  WriteIconList(device);
  pugi::xml_node list = device.append_child("serviceList");
  // The registrar service is listed only for clients whose definition sets Xms. This affects the
  // description alone: the service stays among Services() for other clients, and a client without
  // a definition does not see it listed.
  const bool xms = client.Definition && client.Definition->Xms;
  for (const auto& service : Services()) {
    if (xms || service->Id() != kRegistrarId)
      service->WriteDescription(list);
  }
  // The root declares "av" only for client type 1, so this element brings its own declaration.
  if (description == kPs3)
    AddOwnNs(device, "av", "aggregationFlags", kSonyNs, "10");
  return KIT_SUCCESS;
}

// Loads the device icons once: if there are some already, a further call returns at once and adds
// no duplicates. A missing or unreadable picture costs only its own icon, and the result is
// KIT_SUCCESS even when none could be made.
int CDBMediaServer::SetupIcons() {
  if (!Icons().empty())
    return KIT_SUCCESS;
  const std::string folder = CDBConfig::GetDBPath();
  // The image library loads only for icon files that are there.
  std::optional<CImageHelper> helper;
  for (const SIconSpec& icon : kIcons) {
    // The two parts are joined as they stand, so the folder has to end with a separator.
    const std::string path = folder + icon.file;
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
    const bool there = access(path.c_str(), F_OK) == 0;
    // Created at the first picture found and then reused for the remaining rows; with no picture
    // present it is not created at all.
    if (there && !helper) helper.emplace();
    // The test of `there` must come first: without the file the helper may still be empty, and the
    // `||` keeps it from being dereferenced. A thumbnail of zero bytes counts as a failure too.
    if (!there || !helper->GetFileThumbnail(path, icon.size, data, size, icon.format, icon.flags) || size == 0) {
      LOG_VXMM(LOG_SEVERE, "Unable to create device icon: %s", path.c_str());
      continue;
    }
    // The length is passed along because image data contains zero bytes, at which a string built
    // from the pointer alone would end.
    AddHostedIcon(icon.mime, icon.size, icon.size, 24, icon.url,
                  std::string(reinterpret_cast<const char*>(data.get()), size));
  }
  return KIT_SUCCESS;
}

// Announces the server again after 8 seconds, with 30 seconds as the repeat time. The log line
// holds the same figures as separate literals, so a change has to be made in both lines.
int CDBMediaServer::ResendServerAdvertisment() {
  LOG_VXMM(LOG_INFO, "Delay: %lld ms, repeat: %lld ms", 8000LL, 30000LL);
  return ResendAdvertisement(std::chrono::milliseconds(8000), std::chrono::milliseconds(30000));
}
