/*
 * Answers ContentDirectory Browse and Search calls with DIDL-Lite text built from library rows for
 * one identified client. Each operation puts its arguments in an SRequest and runs Begin, which
 * finds the device, turns the id into a folder or a special index and answers bad ids itself.
 * Metadata is then written directly, while children and search results are collected in an SPage
 * that WritePage serialises. Begin must succeed first, since the later steps dereference the
 * device and its definition without asking. Between requests only the browse facts and the random
 * orders of folders carry over; database connections go back to their pools.
 */
#include "server/DBMediaServerDelegate.h"

#include <chrono>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DataVersion.h"
#include "core/devices/Devices.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/DBObjectID.h"
#include "core/library/ItemTypes.h"
#include "core/library/RandomOrderTable.h"
#include "kit/Didl.h"
#include "kit/HttpRequest.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/SoapAction.h"

// One call's arguments plus what Begin works out from them. The constructor fills only the
// arguments; device, settings, special, objectId and parsed hold their defaults until Begin has
// run.
struct CDBMediaServerDelegate::SRequest {
  SRequest(const CHttpRequest& r, std::string i, std::string c, std::string f, uint32_t s, uint32_t n)
      : request(r), id(std::move(i)), criteria(std::move(c)), filter(std::move(f)), start(s), count(n) {}
  // Held by reference, so the context must not outlive the handler call that made it.
  const CHttpRequest& request;
  std::string id, criteria, filter;
  uint32_t start = 0, count = 0;
  std::unique_ptr<CDBDevice> device;
  CPageSettings settings;
  // -1 means an ordinary object addressed through objectId; other values send the browse through
  // GetItems with the id text.
  int special = -1;
  CDBObjectID objectId;
  // Tells whether objectId was filled from a well-formed id. A special id may leave this false and
  // still be browsed.
  bool parsed = false;
};

// What one query found, before the length limit is applied. GetItems fills files and
// GetItemsChildren fills sharedFiles, so a page uses one of the two lists; total becomes
// TotalMatches and may exceed what the answer holds.
struct CDBMediaServerDelegate::SPage {
  CDB::FolderList folders;
  CDB::FileList files;
  CDB::SharedFileList sharedFiles;  // a folder's children: the file cache's records
  uint32_t total = 0;
  // When not empty, replaces the class of each folder written on the page.
  std::string upnpClass;
};

namespace {

constexpr int kChangeFolders = 8;
constexpr int kSortShuffled = 201;

bool IsContainerType(int type) { return type == 1 || (type >= 30 && type <= 34); }

// Library rows are numbered upwards from 1, and UpdateID, which answers carry
// from these numbers, is a ui4: a number outside 0..4294967295 names no object.
bool IsUi4(int64_t number) { return number >= 0 && number <= 0xFFFFFFFFll; }

// Sets the SOAP error and returns KIT_FAILURE, so an operation can refuse in one return statement.
// Begin returns a bool and drops the result.
int Fail(CSoapAction& action, int code, const char* text) {
  action.SetError(code, text);
  return KIT_FAILURE;
}

// Uses the steady clock, so setting the system time cannot make a redraw due early or late. The
// value has meaning only for comparing with other readings of the same clock.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

CDBMediaServerDelegate::CDBMediaServerDelegate(CDevices& devices) : m_devices(devices) {}

// CDBMediaServer overrides this to return a copy of the client its access gate already identified,
// and falls back to this lookup for requests it has not registered.
std::unique_ptr<CDBDevice> CDBMediaServerDelegate::IdentifyClient(const CHttpRequest& request) {
  return m_devices.GetDeviceHttp(request, request.LocalAddress(), request.RemoteAddress());
}

// Gives the calling thread's connections back to their pools: an HTTP
// connection's thread lives as long as the client keeps its connection.
void CDBMediaServerDelegate::ReleaseConnections() {
  CDBConfig::CloseDB(false);
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
}

// The tag is put together in pieces because definition types 1 and 3 each need one more namespace;
// other types get only the common ones. The caller appends CDidl::kFooter to close the document.
std::string CDBMediaServerDelegate::DidlHeader(int definitionType) {
  std::string header = "<DIDL-Lite";
  header += CDidl::kNamespaces;
  if (definitionType == 1)
    header += " xmlns:av=\"urn:schemas-sony-com:av\"";
  else if (definitionType == 3)
    header += " xmlns:sec=\"http://www.sec.co.kr/\"";
  header += " xmlns:pv=\"http://www.pv.com/pvns/\">";
  return header;
}

// Maps a client's own container names to library folders. Indexes 1 to 3 are replaced by a real
// root folder: for a type 3 device "V_D" gives 2, kRootSubtype[2] is 1, the folder of subtype 1 is
// looked up, the id is rewritten to it and -1 is returned, so the caller goes on as with an
// ordinary folder. Other indexes are returned unchanged and stay special.
int CDBMediaServerDelegate::ProcessObjectID(const CDBDevice& device, std::string& objectId) {
  const int type = device.Definition ? device.Definition->Type : 0;
  LOG_VXMM(LOG_INFO, "Started processing %d, %s", type, objectId.c_str());
  int result = -1;
  if (type == 4 || type == 7 || type == 8) {
    result = CDBFuncs::GetSpecialContainerIndex(objectId);
    if (result == 0)
      result = -1;
  } else if (type == 3) {
    static constexpr struct {
      const char* id;
      int index;
    } kSamsung[] = {{"A_T", 1}, {"A_D", 1}, {"V_T", 2}, {"V_D", 2}, {"I_T", 3}, {"I_D", 3}};
    // Must come before objectId is used further: from a type 3 client "1" is browsed as "0".
    // Neither value is in the table, so the result stays -1.
    if (objectId == "1")
      objectId = "0";
    for (const auto& entry : kSamsung) {
      if (vxm::EqualsNoCase(objectId, entry.id))
        result = entry.index;
    }
  }
  LOG_VXMM(LOG_INFO, "Special folder: %d", result);
  if (result >= 1 && result <= 3) {
    // Indexed by the special index, whose values start at 1; the leading 0 only fills the unused
    // slot.
    static constexpr int kRootSubtype[] = {0, 3, 1, 2};
    CDB* db = CDB::GetDB(true);
    const int64_t root = db && db->IsOpen() ? db->GetFolderIDBySubtype(kRootSubtype[result]) : 0;
    if (root < 1)
      LOG_VXMM(LOG_WARNING, "Root not found for: %d", result);
    CDBObjectID top;
    top.Parse("0");
    top.BuildTopContainerID(objectId, root);
    result = -1;
  }
  LOG_VXMM(LOG_INFO, "Finished processing: %d, %s", result, objectId.c_str());
  return result;
}

// Checks run in a fixed order: criteria, then id, then device. An id that names nothing is
// therefore answered 701 even when the client is unknown, and 412 is left for a usable id without
// a device. On false the action already carries its error, so callers just return.
bool CDBMediaServerDelegate::Begin(SRequest& context, CSoapAction& action, bool search) {
  const std::string from = context.request.RemoteAddress().ToString();
  if (search)
    LOG_VXMM(LOG_INFO, "Processing from %s with id=\"%s\", search=\"%s\", filter=\"%s\", start=%u, count=%u",
             from.c_str(), context.id.c_str(), context.criteria.c_str(), context.filter.c_str(), context.start,
             context.count);
  else
    LOG_VXMM(LOG_INFO, "Processing from %s with id=\"%s\", filter=\"%s\", start=%u, count=%u", from.c_str(),
             context.id.c_str(), context.filter.c_str(), context.start, context.count);
  if (search && context.criteria == "Unknownfieldname") {
    LOG_VXMM(LOG_WARNING, "Unsupported or invalid search criteria: %s", context.criteria.c_str());
    Fail(action, 708, "Unsupported or invalid search criteria");
    return false;
  }
  if (context.id.empty())
    context.id = "0";
  context.device = IdentifyClient(context.request);
  // Without an open configuration database the defaults stay: a play counter of 0 and no shared
  // facts.
  if (CDBConfig* config = CDBConfig::GetDB(true, false); config && config->IsOpen())
    context.settings = CPageSettings(m_facts.PlayCounter(*config), &m_facts);
  // A device without a definition counts as not found. This lets the code after Begin read
  // device->Definition without a null check.
  if (context.device && !context.device->Definition)
    context.device.reset();
  if (const CDBDevice* device = context.device.get()) {
    LOG_VXMM(LOG_INFO, "Device definition: %s, %s (transcoding: %d)", device->DeviceDefinition.c_str(),
             device->Definition->Name.c_str(), device->DeviceTranscoding ? 1 : 0);
    const int type = device->Definition->Type;
    // Browse may rewrite context.id here, so this has to happen before the id is parsed below.
    // Search takes the index alone and skips the mapping to root folders.
    if (!search)
      context.special = ProcessObjectID(*device, context.id);
    else if (type == 4 || type == 7 || type == 8)
      context.special = CDBFuncs::GetSpecialContainerIndex(context.id);
  }
  context.parsed = context.objectId.Parse(context.id);
  // A parsed id is judged by its number alone: 4294967295 passes, 4294967296 does not. An id that
  // does not parse is accepted only if it stands for a special container.
  const bool named = context.parsed ? IsUi4(context.objectId.ID) : context.special != -1;
  if (!named || CDBFuncs::IsDeviceBlocked(context.device.get())) {
    LOG_VXMM(LOG_WARNING, "ObjectID not found.");
    Fail(action, 701, "ObjectID does not exist.");
    return false;
  }
  if (!context.device) {
    LOG_VXMM(LOG_SEVERE, "Device not found in DB!");
    Fail(action, 412, "Precondition failed");
    return false;
  }
  return true;
}

// Starts from a fresh record each time, because WritePage reuses one object for all its files and
// a choice left from the previous file would otherwise apply to the next. Online items and live
// streams are not looked up. An empty ContainerID afterwards means there is no override.
void CDBMediaServerDelegate::PrepareForced(CDBForcedFile& forced, const CDBItemFile& file, const CDBDevice& device,
                                           bool lookUp) {
  forced = CDBForcedFile();
  forced.FileID = file.ID;
  forced.DeviceID = device.ID;
  if (lookUp && file.Type != vxm::kTypeOnline && file.Type != vxm::kTypeLiveStream) {
    if (CDB* db = CDB::GetDB(true); db && db->IsOpen())
      db->GetForcedFile(forced);
  }
  if (!forced.ContainerID.empty())
    LOG_VXMM(LOG_INFO, "Found transcoding override: %lld, %s, v: %s, a: %s", static_cast<long long>(forced.FileID),
             forced.ContainerID.c_str(), forced.VideoCodecID.c_str(), forced.AudioCodecID.c_str());
  else
    LOG_VXMM(LOG_INFO, "No transcoding override: %lld", static_cast<long long>(forced.FileID));
}

// Describes the object itself, so start and count are logged but select nothing, and both totals
// are 1. UpdateID is the container's own number, or the parent's number for a file.
int CDBMediaServerDelegate::OnBrowseMetadata(CSoapAction& action, const std::string& objectId,
                                             const std::string& filter, uint32_t start, uint32_t count,
                                             const std::string&, const CHttpRequest& request) {
  SRequest context(request, objectId, "", filter, start, count);
  if (!Begin(context, action, false))
    return KIT_FAILURE;
  // The "D" part of the id never chooses the client: the identified one answers.
  CDB* db = CDB::GetDB(true);
  if (!db || !db->IsOpen())
    return KIT_FAILURE;
  const CDBDevice& device = *context.device;
  const uint32_t mask = CDidl::FilterToMask(filter);
  std::string didl = DidlHeader(device.Definition->Type);
  std::string updateId;
  // An id that did not parse goes to the file branch, whose first test answers 701. Special
  // containers without a parsable id therefore have no metadata here.
  if (IsContainerType(context.objectId.Type) && context.parsed) {
    std::unique_ptr<CDBItemFolder> folder;
    if (!db->GetItemFolder(context.objectId.ID, folder, true, &device) || !folder) {
      LOG_VXMM(LOG_WARNING, "Item not found.");
      return Fail(action, 701, "ObjectID does not exist.");
    }
    BuildFromContainer(*folder, request, context.objectId, false, device)->ToDidl(mask, didl);
    updateId = std::to_string(context.objectId.ID);
  } else {
    std::unique_ptr<CDBItemFile> file;
    // The parent part of the id gives UpdateID: it must be able to name a folder.
    if (!context.parsed || !IsUi4(context.objectId.ParentID) || !db->GetItemFile(context.objectId.ID, file) ||
        !file) {
      LOG_VXMM(LOG_WARNING, "Item not found.");
      return Fail(action, 701, "ObjectID does not exist.");
    }
    CDBForcedFile forced;
    PrepareForced(forced, *file, device);
    BuildFromItemFile(*file, request, context.objectId, device, forced, context.settings)->ToDidl(mask, didl);
    updateId = std::to_string(context.objectId.ParentID);
  }
  didl += CDidl::kFooter;
  LOG_VXMM(LOG_INFO, "%s", didl.c_str());
  action.SetArgumentValue("Result", std::move(didl));
  action.SetArgumentValue("NumberReturned", "1");
  action.SetArgumentValue("TotalMatches", "1");
  action.SetArgumentValue("UpdateID", updateId);
  ReleaseConnections();
  return KIT_SUCCESS;
}

// Gives a randomly ordered folder a new order. Shuffled containers and playlists are reshuffled on
// each call, dynamic folders only when DrawIfDue agrees, and other folders are noted as fixed so
// that later calls can return early.
void CDBMediaServerDelegate::RenewRandomOrder(int64_t folderId) {
  CDB* db = CDB::GetDB(true);
  if (!db || !db->IsOpen() || m_facts.IsFixedOrder(*db, folderId))
    return;
  // Read before the folder row. Read afterwards, it could label an old row with a newer
  // generation, and a folder just switched to random order might be remembered as fixed.
  const uint64_t generation = CDataVersion::Generation(*db);
  std::unique_ptr<CDBItemFolder> folder;
  if (!db->GetItemFolder(folderId, folder, false, nullptr) || !folder)
    return;
  bool renewed = false;
  if ((folder->Type == vxm::kTypeContainer || folder->Type == vxm::kTypePlaylist) &&
      folder->SortAttribute == kSortShuffled) {
    db->ShuffleFolderFiles(folder->ID);
    renewed = true;
  } else if (folder->Type == vxm::kTypeDynamicFolder) {
    renewed = CRandomOrderTable::DrawIfDue(folder->ID, NowMs());
  } else {
    m_facts.NoteFixedOrder(*db, generation, folderId);
  }
  // An unchanged order must not raise the update id or signal a change, or clients and views would
  // refresh for nothing.
  if (!renewed)
    return;
  if (CDBHelper* helper = CDBHelper::GetDB(true); helper && helper->IsOpen())
    helper->AddUpdateID(folder->ID);
  SignalChange(kChangeFolders);
}

// Writes folders first, then files, up to the length limit unless the definition sets NoSoapLimit.
// NumberReturned counts what was written and TotalMatches what the query found, so a client can
// fetch the rest from start plus the returned count.
int CDBMediaServerDelegate::WritePage(SRequest& context, CSoapAction& action, SPage& page, bool logCount) {
  const CDBDevice& device = *context.device;
  const uint32_t mask = CDidl::FilterToMask(context.filter);
  const bool limited = !device.Definition->NoSoapLimit;
  std::string didl = DidlHeader(device.Definition->Type);
  didl.reserve(64 * 1024);
  const size_t footer = std::char_traits<char>::length(CDidl::kFooter);
  uint32_t returned = 0;
  bool full = false;
  // Appends one object unless it would overflow the answer; false once full.
  auto append = [&](auto&& object) {
    // Objects are written first and measured afterwards, since their length is not known before.
    // With a footer of 12 characters, say, 203988 characters of text are kept, while 203989 exceed
    // kSoapLimit and are cut back to this mark, leaving no partial element.
    const size_t before = didl.size();
    object->ToDidl(mask, didl);
    if (limited && didl.size() + footer > kSoapLimit) {
      didl.resize(before);
      full = true;
      return;
    }
    ++returned;
    LOG_VXMM(LOG_FINE, "Current SOAP response length (%u): %zu", returned, didl.size() + footer);
  };
  // Once one object did not fit, nothing later is tried, even if it is shorter. The answer stays
  // an unbroken run from start, which paging by NumberReturned depends on.
  for (const auto& folder : page.folders) {
    if (full)
      break;
    auto container = BuildFromContainer(*folder, context.request, context.objectId, true, device);
    if (!page.upnpClass.empty())
      container->classType = page.upnpClass;
    append(container);
  }
  CDBForcedFile forced;
  CDB* db = CDB::GetDB(true);
  // Asks once per page whether the device has any forced files, which spares a lookup for each
  // file when it has none.
  const bool choices = (!page.files.empty() || !page.sharedFiles.empty()) && db && db->IsOpen() &&
                       m_facts.HasForcedFiles(*db, device.ID);
  CVXMMediaItem item(nullptr, &device, context.settings.HostPort(context.request));
  // Items are built straight from the records, shared ones included: nothing writes them.
  auto appendFiles = [&](const auto& files) {
    for (const auto& entry : files) {
      if (full)
        break;
      const CDBItemFile& file = *entry;
      PrepareForced(forced, file, device, choices);
      // One item serves the whole page, so it must be reset before each fill, or resources of the
      // previous file would remain in it.
      item.Reset(&file, &device);
      FillFromItemFile(item, file, context.request, context.objectId, device, forced, context.settings);
      append(&item);
    }
  };
  appendFiles(page.files);
  appendFiles(page.sharedFiles);
  didl += CDidl::kFooter;
  if (logCount)
    LOG_VXMM(LOG_INFO, "nr = %u, tm = %u", returned, page.total);
  const int64_t id = context.objectId.ID;
  // Logged before the text is moved into the action, after which didl must not be read.
  LOG_VXMM(LOG_INFO, "%s", didl.c_str());
  action.SetArgumentValue("Result", std::move(didl));
  action.SetArgumentValue("NumberReturned", std::to_string(returned));
  action.SetArgumentValue("TotalMatches", std::to_string(page.total));
  // A number that is not positive is sent as 1: folder 42 gives "42", an ID of 0 gives "1".
  action.SetArgumentValue("UpdateID", std::to_string(id > 0 ? id : 1));
  ReleaseConnections();
  return KIT_SUCCESS;
}

// An id that names an item gives a successful answer with no objects, not an error. Ordinary
// folders are read through GetItemsChildren, special containers through GetItems, which takes the
// id text and the definition type.
int CDBMediaServerDelegate::OnBrowseDirectChildren(CSoapAction& action, const std::string& objectId,
                                                   const std::string& filter, uint32_t start, uint32_t count,
                                                   const std::string&, const CHttpRequest& request) {
  SRequest context(request, objectId, "", filter, start, count);
  if (!Begin(context, action, false))
    return KIT_FAILURE;
  if (!IsContainerType(context.objectId.Type) && context.special == -1) {
    LOG_VXMM(LOG_SEVERE, "The specified ObjectID or ContainerID identifies an object that is not a container.");
    SPage none;  // no objects, still a full answer
    return WritePage(context, action, none, true);
  }
  CDB* db = CDB::GetDB(true);
  if (!db || !db->IsOpen())
    return KIT_FAILURE;
  // Renewed only for the first page and before the rows are read. A client that reads 50 at a time
  // gets a new order at start 0 and keeps it at start 50; a renewal between pages would repeat
  // some files and drop others.
  if (start == 0 && context.special == -1)
    RenewRandomOrder(context.objectId.ID);
  SPage page;
  if (context.special == -1)
    db->GetItemsChildren(context.objectId.ID, page.folders, page.sharedFiles, page.total, start, count,
                         context.device.get());
  else
    db->GetItems(context.id, page.folders, page.files, page.total, start, count, context.device.get(),
                 context.device->Definition->Type, page.upnpClass, "");
  return WritePage(context, action, page, true);
}

// Works like browsing children, but both ordinary and special containers go through GetItems with
// the criteria, and a search never renews a random order.
int CDBMediaServerDelegate::OnSearchContainer(CSoapAction& action, const std::string& containerId,
                                              const std::string& criteria, const std::string& filter,
                                              uint32_t start, uint32_t count, const std::string&,
                                              const CHttpRequest& request) {
  SRequest context(request, containerId, criteria, filter, start, count);
  if (!Begin(context, action, true))
    return KIT_FAILURE;
  SPage page;
  if (!IsContainerType(context.objectId.Type) && context.special == -1)
    return WritePage(context, action, page, false);  // an item holds no objects
  CDB* db = CDB::GetDB(true);
  if (!db || !db->IsOpen())
    return KIT_FAILURE;
  db->GetItems(context.id, page.folders, page.files, page.total, start, count, context.device.get(),
               context.device->Definition->Type, page.upnpClass, criteria);
  return WritePage(context, action, page, false);
}
