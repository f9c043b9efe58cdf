// External subtitle resources: the side files of a video, offered in the
// form the client's family understands.
#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/devices/Device.h"
#include "core/library/DBExternalFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBObjectID.h"
#include "core/library/ItemTypes.h"
#include "kit/LogManager.h"
#include "kit/UrlText.h"
#include "server/DBMediaServerDelegate.h"

namespace {

constexpr int kTypeLg = 2, kTypeSamsung = 3;
// This bit of a definition's subtitle mask turns external subtitles off altogether, whatever the
// other bits say.
constexpr int kMaskDisabled = 0x10000;
constexpr int kMetaFileEntry = 16;

// One form of a subtitle kind: MIME type, URL ending, whether the item lists it.
struct SForm {
  // Becomes the third field of protocolInfo, as in "http-get:*:text/srt:*".
  const char* mime;
  const char* ending;
  bool listed;
  bool lgQuery;  // LG: "?sub=" and the title before the ending
};
struct SKindForms {
  int kind;
  SForm lg, samsung, other;
};
// Each kind is a single bit, so that Offered can test it against a device's mask. Samsung clients
// get "smi/caption" for the first four kinds whatever the real format, while the URL ending still
// names that format.
constexpr SKindForms kForms[] = {
    {1, {"text/srt", ".srt", false, true}, {"smi/caption", ".srt", true, false}, {"text/srt", ".srt", true, false}},
    {2, {"text/smi", ".smi", false, true}, {"smi/caption", ".smi", true, false}, {"smi/caption", ".smi", true, false}},
    {4, {"text/sub", ".sub", false, true}, {"smi/caption", ".sub", true, false}, {"text/sub", ".sub", true, false}},
    {0x40, {"text/ssa", ".ass", false, true}, {"smi/caption", ".ass", true, false}, {"text/ssa", ".ass", true, false}},
    {0x100, {"text/plain", ".sub", true, false}, {"text/plain", ".sub", true, false}, {"text/plain", ".sub", true, false}},
    {0x200, {"text/idx", ".idx", false, true}, {"text/idx", ".idx", true, false}, {"text/idx", ".idx", true, false}},
};

// Picks the row by kind and the column by client type; types other than LG and Samsung share the
// last column. Returns null for a kind without a row, and BuildExternal then leaves that side file
// out.
const SForm* FindForm(int kind, int type) {
  for (const auto& entry : kForms) {
    if (entry.kind == kind)
      return type == kTypeLg ? &entry.lg : type == kTypeSamsung ? &entry.samsung : &entry.other;
  }
  return nullptr;
}

// Decides whether a client takes a subtitle kind. A mask of 0 sets no limit, so it has to be
// tested first. Otherwise the kind's bit must be present: mask 5 accepts kinds 1 and 4 and refuses
// 2, because 2 & 5 is 0.
bool Offered(int kind, const CDBDevice& device) {
  const CDevice& definition = *device.Definition;
  const int mask = definition.ExternalSubtitles;
  if (mask == 0)
    return true;
  if (mask & kMaskDisabled) {
    LOG_VXMM(LOG_INFO, "External subtitles not supported by device: %s, %s", device.DeviceDefinition.c_str(),
             definition.Name.c_str());
    return false;
  }
  if ((kind & mask) != kind) {
    LOG_VXMM(LOG_INFO, "External subtitles type %d not supported by device: %s, %s", kind,
             device.DeviceDefinition.c_str(), definition.Name.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Adds one resource for each side file that passes Offered and has a form. The URLs lead back to
// ProcessFileRequest, which sends them on to ServeExternal. An item shown with an embedded
// subtitle gets none of them.
void CDBMediaServerDelegate::BuildExternal(CVXMMediaItem& item, const std::string& base, const CDBItemFile& file,
                                           const CDBDevice& device, CDBObjectID& objectId, bool embeddedSubtitle) {
  const int type = device.Definition->Type;
  std::string id;
  if (!embeddedSubtitle) {
    std::vector<std::unique_ptr<CDBExternalFile>> sideFiles;
    // Without an open database the list stays empty and the video is simply offered without
    // subtitles.
    if (CDB* db = CDB::GetDB(true); db && db->IsOpen())
      db->GetExternalFiles(file.ID, sideFiles);
    for (const auto& side : sideFiles) {
      if (!Offered(side->ExternalType, device))
        continue;
      const SForm* form = FindForm(side->ExternalType, type);
      if (!form)
        continue;
      CMediaResource res;
      res.protocolInfo = std::string("http-get:*:") + form->mime + ":*";
      res.uri = BuildResourceURL(base, objectId.BuildItemID(id, file, vxm::kKindSubtitle, 0));
      // For LG the title travels in the query, so a film "Heat" ends in "?sub=Heat.srt".
      // ProcessFileRequest finds the "sub=" and reads the kind from the ending. The title must be
      // encoded, or its own special characters would break the URL.
      if (form->lgQuery)
        res.uri += "?sub=" + CUrlText::Encode(file.Title, CUrlText::kQueryEscapes);
      res.uri += form->ending;
      // The URI is copied here, so this has to come before res is moved into the resource list.
      if (form->listed)
        item.Externals.emplace_back(res.uri, side->ExternalType);
      item.resources.push_back(std::move(res));
    }
  }
  // Stands outside the subtitle test: Samsung clients get the metadata entry even without side
  // files, since ServeExternal generates the document when none is stored.
  if (type == kTypeSamsung)
    item.Externals.emplace_back(BuildResourceURL(base, objectId.BuildItemID(id, file, vxm::kKindMetaFile, 0)) + ".mta",
                                kMetaFileEntry);
}
