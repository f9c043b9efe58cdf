/*
 * Sets up a UPnP media server's three services and answers the SOAP actions that the shared base
 * does not. OnAction offers each action to HandleKitAction first and then compares the name with
 * its own few. The feature list and the bookmark both start with ExtensionsClient, which
 * identifies the caller and may refuse it. A bookmark then passes a rate limit, a size check and a
 * library lookup before it is written for the file and device. Handlers put their output or SOAP
 * error into the action and return a KIT code.
 */
#include "server/DBMediaServer.h"

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/devices/Devices.h"
#include "core/library/DBObjectID.h"
#include "kit/HttpRequest.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/SoapAction.h"
#include "server/AccessControl.h"
#include "server/RegistrarService.h"
#include "server/ServiceDescriptions.h"

namespace {

constexpr const char* kFeatureHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Features xmlns=\"urn:schemas-upnp-org:av:avs\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"urn:schemas-upnp-org:av:avs "
    "http://www.upnp.org/schemas/av/avs.xsd\"><Feature name=\"samsung.com_BASICVIEW\" version=\"1\">";
constexpr const char* kFeatureFoot = "</Feature></Features>";

// A bookmark holds an object id of ours, a position in seconds and two short
// client texts; a client stores at most this many in a window.
constexpr size_t kBookmarkIdBytes = 512;
constexpr size_t kBookmarkTextBytes = 64;
constexpr size_t kBookmarksPerWindow = 20;
constexpr std::chrono::seconds kBookmarkWindow(10);

// PosSecond a ui4, the other texts no longer than a bookmark needs.
bool BookmarkFits(const std::string& objectId, const std::string& position, const std::string& category,
                  const std::string& rid) {
  uint32_t seconds = 0;
  // The limits are inclusive: an object id of 512 bytes passes, one of 513 does not.
  return objectId.size() <= kBookmarkIdBytes && CMediaServerBase::ParseUi4(position, seconds) &&
         category.size() <= kBookmarkTextBytes && rid.size() <= kBookmarkTextBytes;
}

// The library file an object id names; 0 when it names none.
int64_t FileOf(CDB& db, const std::string& objectId) {
  CDBObjectID parsed;
  int32_t type = 0, subtype = 0;
  int64_t duration = 0;
  // type stays 0 unless the id parses, is of a file type, has a positive number and the lookup
  // fills it in, so one test below covers each way of failing.
  if (parsed.Parse(objectId) && CDBFuncs::IsFileIDType(parsed.Type) && parsed.ID > 0)
    db.GetFileTypeAndDuration(parsed.ID, type, subtype, duration);
  return type != 0 ? parsed.ID : 0;
}

// Gives the id text of the top container for a subtype, or 0, the ContentDirectory root, when the
// database is not open or has no such folder, so the feature list still names a container.
std::string RootContainerId(CDB* db, int subtype) {
  const int64_t id = db && db->IsOpen() ? db->GetFolderIDBySubtype(subtype) : 0;
  if (id < 1)
    return "0";
  CDBObjectID objectId;
  std::string text;
  objectId.BuildTopContainerID(text, id);
  return text;
}

}  // namespace

// The delegate base comes first in the class's list of bases, so it is already constructed when
// CMediaServerBase receives *this.
CDBMediaServer::CDBMediaServer(Options options, CDevices& devices, std::string friendlyName, std::string uuid)
    : CDBMediaServerDelegate(devices),
      CMediaServerBase(std::move(options), *this),
      m_names(CAccessControl::MachineNames()),
      m_bookmarkRate(kBookmarksPerWindow, kBookmarkWindow) {
  this->uuid = std::move(uuid);
  friendly_name = std::move(friendlyName);
  device_type = "urn:schemas-upnp-org:device:MediaServer:1";
  model_description = model_name = "Vexmira Media Server";
  manufacturer = "Oskavel";
  presentation_url = "html/";
  dlna_docs = {"DMS-1.50", "M-DMS-1.50"};
}

// Stop runs while this class's members and overrides still exist; from a base destructor the
// overrides would no longer be reached.
CDBMediaServer::~CDBMediaServer() { Stop(); }

int CDBMediaServer::SetupServices() {
  auto directory = std::make_unique<CUpnpService>(kContentDirectoryType, kContentDirectoryId, "ContentDirectory");
  // The plain pointer is taken before the move empties directory; it is used only once
  // AddHostedService has reported success.
  CUpnpService* cd = directory.get();
  if (int result = AddHostedService(std::move(directory), CServiceDescriptions::ContentDirectoryScpd());
      result != KIT_SUCCESS)
    return result;
  cd->SetStateVariable("ContainerUpdateIDs", "");
  cd->SetStateVariable("SystemUpdateID", "0");
  cd->SetStateVariableRate("ContainerUpdateIDs", std::chrono::seconds(2));
  cd->SetStateVariableRate("SystemUpdateID", std::chrono::seconds(2));
  cd->SetStateVariable("SearchCapabilities", CServiceDescriptions::SearchCapabilities());
  cd->SetStateVariable("SortCapabilities", CServiceDescriptions::SortCapabilities());

  auto manager = std::make_unique<CUpnpService>(kConnectionManagerType, kConnectionManagerId, "ConnectionManager");
  CUpnpService* cm = manager.get();
  if (int result = AddHostedService(std::move(manager), CServiceDescriptions::ConnectionManagerScpd());
      result != KIT_SUCCESS)
    return result;
  cm->SetStateVariable("CurrentConnectionIDs", "0");
  cm->SetStateVariable("SinkProtocolInfo", "");
  cm->SetStateVariable("SourceProtocolInfo", CServiceDescriptions::SourceProtocolInfo());

  auto registrar = CRegistrarService::Create();
  CUpnpService* xms = registrar.get();
  if (int result = AddHostedService(std::move(registrar), CRegistrarService::Scpd()); result != KIT_SUCCESS)
    return result;
  CRegistrarService::SetInitialValues(*xms);
  return KIT_SUCCESS;
}

bool CDBMediaServer::ChecksOwnArguments(const std::string& action) const {
  // Each name here has a branch of its own in OnAction; other names are left to the base's answer.
  static constexpr const char* kOwn[] = {"X_GetFeatureList", "X_SetBookmark", "IsAuthorized", "IsValidated",
                                         "RegisterDevice"};
  for (const char* name : kOwn) {
    if (vxm::EqualsNoCase(action, name))
      return true;
  }
  return CMediaServerBase::ChecksOwnArguments(action);
}

int CDBMediaServer::OnAction(CSoapAction& action, const CHttpRequest& request) {
  // Counts only when HandleKitAction returns true; otherwise the names below are tried.
  int result = KIT_SUCCESS;
  if (HandleKitAction(action, request, result))
    return result;
  const std::string& name = action.Name();
  if (vxm::EqualsNoCase(name, "X_GetFeatureList"))
    return OnGetFeatureList(action, request);
  if (vxm::EqualsNoCase(name, "X_SetBookmark"))
    return OnSetBookmark(action, request);
  if (vxm::EqualsNoCase(name, "IsAuthorized") || vxm::EqualsNoCase(name, "IsValidated")) {
    // The answer is 1 whatever the arguments say.
    action.SetArgumentValue("Result", "1");
    return KIT_SUCCESS;
  }
  if (vxm::EqualsNoCase(name, "RegisterDevice")) {
    action.SetArgumentValue("RegistrationRespMsg", "");
    return KIT_SUCCESS;
  }
  return NoSuchAction(action);
}

std::unique_ptr<CDBDevice> CDBMediaServer::ExtensionsClient(CSoapAction& action, const CHttpRequest& request,
                                                            bool& refused) {
  auto device = IdentifyClient(request);
  // A client that could not be identified gives null but is not refused, so callers must test
  // refused and not the pointer.
  refused = device && device->DisableManufacturerExtensions;
  if (refused) {
    action.SetError(401, "No Such Action.");
    device.reset();
  }
  return device;
}

int CDBMediaServer::OnGetFeatureList(CSoapAction& action, const CHttpRequest& request) {
  bool refused = false;
  auto device = ExtensionsClient(action, request, refused);
  if (refused)
    return KIT_FAILURE;
  // db may be null or closed here; RootContainerId then gives 0 for all three entries.
  CDB* db = CDB::GetDB(true);
  static constexpr struct {
    int subtype;
    const char* type;
  } kRoots[] = {{1, "object.item.videoItem"}, {3, "object.item.audioItem"}, {2, "object.item.imageItem"}};
  std::string list = kFeatureHead;
  for (const auto& root : kRoots)
    list += "<container id=\"" + RootContainerId(db, root.subtype) + "\" type=\"" + root.type + "\"/>";
  list += kFeatureFoot;
  action.SetArgumentValue("FeatureList", list);
  return KIT_SUCCESS;
}

bool CDBMediaServer::AllowBookmark(const std::string& client) {
  // The limiter's state is shared by all bookmark requests to this device, so each check runs
  // under the lock.
  std::lock_guard<std::mutex> lock(m_bookmarkLock);
  return m_bookmarkRate.Allow(client, CRateLimiter::Clock::now());
}

int CDBMediaServer::OnSetBookmark(CSoapAction& action, const CHttpRequest& request) {
  bool refused = false;
  auto device = ExtensionsClient(action, request, refused);
  if (refused)
    return KIT_SUCCESS;
  // Checked before the arguments are read, so malformed bookmarks count too; with 20 per 10
  // seconds, a 21st within the window gets error 501 and costs no library lookup.
  if (!AllowBookmark(request.RemoteAddress().Ip())) {
    LOG_VXMM(LOG_WARNING, "Bookmarks from %s come too fast; one refused", request.RemoteAddress().Ip().c_str());
    action.SetError(501, "Action Failed");
    return KIT_FAILURE;
  }
  const std::string objectId = action.GetArgumentValue("ObjectID");
  const std::string position = action.GetArgumentValue("PosSecond");
  const std::string category = action.GetArgumentValue("CategoryType");
  const std::string rid = action.GetArgumentValue("RID");
  if (!BookmarkFits(objectId, position, category, rid)) {
    action.SetError(402, "Invalid args");
    return KIT_ERROR_INVALID_PARAMETERS;
  }
  CDB* db = CDB::GetDB(true);
  if (!db || !db->IsOpen()) {  // not reported, as a failed write
    action.SetArgumentValue("Result", "");
    return KIT_SUCCESS;
  }
  const int64_t fileId = FileOf(*db, objectId);
  if (fileId <= 0) {
    // The id is the client's text and may be 512 bytes long, so at most 64 go into the log.
    LOG_VXMM(LOG_WARNING, "Bookmark for an object that is no file: %s", objectId.substr(0, 64).c_str());
    action.SetError(701, "ObjectID does not exist.");
    return KIT_FAILURE;
  }
  // A position is stored per file and device; with no identified device nothing is stored, and the
  // answer is the same.
  if (device)
    db->SetAuxFileData(fileId, device->ID, objectId, position, category, rid);
  action.SetArgumentValue("Result", "");
  return KIT_SUCCESS;
}
