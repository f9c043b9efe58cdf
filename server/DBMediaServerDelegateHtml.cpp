// The web pages under "/html": one page per library folder with its
// subfolders and files as this client would see them through Browse.
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/DBObjectID.h"
#include "kit/Didl.h"
#include "kit/HttpRequest.h"
#include "kit/HttpResponse.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/UrlText.h"
#include "server/DBMediaServerDelegate.h"
#include "server/MediaObjectText.h"

namespace {

// The pages show only pictures this server serves (the objects' own); the
// home link is the one outside address.
constexpr const char* kHomePage = "http://www.vexmira.example/";

// One literal joined by the compiler. It leaves body and html open, so a page is complete only
// with Foot after it.
constexpr const char* kHead =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">"
    "<html><head><title>Vexmira Media Web Interface</title>"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"></head>"
    "<body style=\"font-family: Verdana, Geneva, Arial, Helvetica, sans-serif;\">"
    "<table cellpadding=\"2\" cellspacing=\"2\"><tr>"
    "<td>Your <strong>Vexmira Media</strong> Media Library Web Interface</td></tr></table>";

std::string Head() { return kHead; }

// Closes the body and html tags that kHead opens.
std::string Foot() {
  return std::string("<p style=\"text-align: right\"><a href=\"") + kHomePage +
         "?rsn=wi\" target=\"_blank\">Vexmira Media Home</a></p></body></html>";
}

// "/html/0I5I30/" -> "0I5I30"; "" -> "0".
std::string PathObjectId(const CHttpRequest& request) {
  // Decoding comes first, so that the prefix test and the trimming below also see characters that
  // were sent percent-encoded.
  std::string path = CUrlText::Decode(request.Path());
  if (vxm::StartsWithNoCase(path, "/html"))
    path.erase(0, 5);
  // Slashes, backslashes and spaces are cut from both ends only; those inside the path stay and
  // are left for the id parser to judge.
  auto strip = [](char c) { return c == '/' || c == '\\' || c == ' '; };
  size_t begin = 0, end = path.size();
  while (begin < end && strip(path[begin])) ++begin;
  while (end > begin && strip(path[end - 1])) --end;
  path = path.substr(begin, end - begin);
  // An empty path means the root, so "/html" and "/html/0" show the same page.
  return path.empty() ? "0" : path;
}

// One table row spanning the four columns, with links to the root and to the parent folder.
// ServeHTML puts it both above and below the listing.
std::string NavigationRow(const std::string& hostPort, const std::string& parentId) {
  std::string row = "<tr><td colspan=\"4\"><hr /><table cellpadding=\"2\" cellspacing=\"2\"><tr><td>";
  CMediaObjectText::HtmlLink(row, "http://" + hostPort + "/html/0", "Home", "");
  row += "</td><td>";
  CMediaObjectText::HtmlLink(row, "http://" + hostPort + "/html/" + parentId, "Up One Level", "");
  row += "</td></tr></table><hr /></td></tr>";
  return row;
}

}  // namespace

// Builds the page in one string: it finds the folder from the path, reads its children, and sends
// each through the same BuildFromContainer and BuildFromItemFile that make DIDL-Lite objects,
// printing them with ToHtmlRow. The response is touched only at the end, so the failure returns
// leave it as it was.
int CDBMediaServerDelegate::ServeHTML(const CHttpRequest& request, CHttpResponse& response,
                                      const CDBDevice* device) {
  CDB* db = CDB::GetDB(true);
  // The device and its definition are checked here because the builders below use both without a
  // test of their own.
  if (!db || !db->IsOpen() || !device || !device->Definition)
    return KIT_FAILURE;
  CPageSettings settings;
  // Without an open configuration the page is still made, with default settings.
  if (CDBConfig* config = CDBConfig::GetDB(true, false); config && config->IsOpen())
    settings = CPageSettings(m_facts.PlayCounter(*config), &m_facts);
  LOG_VXMM(LOG_INFO, "Device definition: %s, %s (transcoding: %d)", device->DeviceDefinition.c_str(),
           device->Definition->Name.c_str(), device->DeviceTranscoding ? 1 : 0);
  CDBObjectID objectId;
  if (!objectId.Parse(PathObjectId(request))) {
    LOG_VXMM(LOG_WARNING, "ObjectID not found.");
    return KIT_FAILURE;
  }
  std::string body;
  // These types are the ones treated as containers. An id of another type still gets a page, but
  // only its head and foot.
  if (objectId.Type == 1 || (objectId.Type >= 30 && objectId.Type <= 34)) {
    // Has to come before the children are read, so that a new random order applies to this
    // listing.
    RenewRandomOrder(objectId.ID);
    CDB::FolderList folders;
    CDB::FileList files;
    uint32_t total = 0;
    db->GetItemsChildren(objectId.ID, folders, files, total, 0, 0, device);
    body = "<table cellpadding=\"3\" cellspacing=\"0\">";
    const std::string hostPort = CMediaObjectText::HostPort(request);
    // Worked out before the rows, because the builders below take objectId as a changeable
    // reference. The root has no parent and gets no navigation row.
    const std::string navigation = objectId.ID != 0 ? NavigationRow(hostPort, objectId.GetParentID()) : "";
    body += navigation;
    // Runs on from the folders into the files, so row numbers do not start again at the first
    // file.
    int index = 0;
    for (const auto& folder : folders)
      BuildFromContainer(*folder, request, objectId, true, *device)->ToHtmlRow(body, index++);
    CDBForcedFile forced;
    // Asked once for the whole page, and not at all for a folder without files.
    const bool choices = !files.empty() && m_facts.HasForcedFiles(*db, device->ID);
    for (const auto& file : files) {
      // Repeated for each file because FillFromItemFile writes into forced, for example
      // DeviceSystem and TranscodeNative; one file's values must not reach the next.
      PrepareForced(forced, *file, *device, choices);
      // Comes after PrepareForced, so that its value is the one the builder sees.
      forced.QueueOnly = false;
      BuildFromItemFile(*file, request, objectId, *device, forced, settings)->ToHtmlRow(body, index++);
    }
    body += navigation;
    body += "</table>";
    LOG_VXMM(LOG_FINE, "%s", body.c_str());
  } else {
    LOG_VXMM(LOG_SEVERE, "The specified ObjectID or ContainerID identifies an object that is not a container.");
  }
  // The head and foot are added here for both branches, which is why an empty body still gives a
  // complete page.
  response.SetBody(Head() + body + Foot());
  response.SetContentType("text/html; charset=UTF-8");
  ReleaseConnections();
  return KIT_SUCCESS;
}
