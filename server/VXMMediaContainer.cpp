/*
 * Turns one folder into XML or HTML by appending to the caller's string. The constructor copies
 * the few folder and device fields that shape the output, so the writers need neither object
 * afterwards. The ids, title and counts are inherited fields and must be filled in before writing.
 * The mask switches the optional parts, and both writers return 0.
 */
#include "server/VXMMediaContainer.h"

#include "core/db/DBDevice.h"
#include "core/devices/Device.h"
#include "core/library/DBItemFolder.h"
#include "kit/Didl.h"
#include "kit/HttpRequest.h"
#include "server/MediaObjectText.h"

CVXMMediaContainer::CVXMMediaContainer(const CDBItemFolder* folder, const CDBDevice* device,
                                       const CHttpRequest& request)
    : HostPort(CMediaObjectText::HostPort(request)) {
  if (folder)
    MediaSubtype = folder->Subtype;
  if (device) {
    // A device without a definition gets type 0, which keeps av:mediaClass out of the output.
    DefinitionType = device->Definition ? device->Definition->Type : 0;
    ExtensionsDisabled = device->DisableManufacturerExtensions;
    DeviceAdvanced = device->Advanced;
  }
}

int CVXMMediaContainer::ToDidl(uint32_t mask, std::string& out) {
  out += "<container";
  CDidl::Attribute(out, "id", id);
  CDidl::Attribute(out, "parentID", parentId);
  if ((mask & CDidl::kRefId) && !refId.empty())
    CDidl::Attribute(out, "refID", refId);
  CDidl::Attribute(out, "restricted", restricted ? 1 : 0);
  if (mask & CDidl::kSearchable)
    CDidl::Attribute(out, "searchable", searchable ? 1 : 0);
  // Only -1 drops the attribute; 0 is still written, and the mask has no say here.
  if (childCount != -1)
    CDidl::Attribute(out, "childCount", childCount);
  out += '>';
  if (mask & CDidl::kSearchClass) {
    for (const CMediaSearchClass& entry : searchClasses) {
      out += "<upnp:searchClass";
      CDidl::Attribute(out, "includeDerived", entry.includeDerived ? 1 : 0);
      if (!entry.friendlyName.empty())
        CDidl::Attribute(out, "name", entry.friendlyName);
      out += '>';
      CDidl::Escape(out, entry.type);
      out += "</upnp:searchClass>";
    }
  }
  if (DefinitionType == 1 && !ExtensionsDisabled) {
    // Indexed by MediaSubtype, so subtype 2 gives "P". Slot 0 is null and must not be appended,
    // which the range check below ensures; a longer table needs a wider check.
    static constexpr const char* kMediaClass[] = {nullptr, "V", "P", "M"};
    if (MediaSubtype >= 1 && MediaSubtype <= 3) {
      out += "<av:mediaClass>";
      out += kMediaClass[MediaSubtype];
      out += "</av:mediaClass>";
    }
  }
  // Has to run before the title is written, as it may change it.
  CMediaObjectText::Capitalise(*this, DeviceAdvanced);
  CDidl::Element(out, "dc:title", title);
  if ((mask & CDidl::kDescription) && !description.empty())
    CDidl::Element(out, "dc:description", description);
  if ((mask & CDidl::kLongDescription) && !longDescription.empty())
    CDidl::Element(out, "upnp:longDescription", longDescription);
  CMediaObjectText::AlbumArtAndIcon(*this, mask, out);
  CMediaObjectText::ClassElement(*this, out);
  out += "</container>";
  return 0;
}

int CVXMMediaContainer::ToHtmlRow(std::string& out, int index) const {
  CMediaObjectText::HtmlRowStart(out, index, iconUri);
  out += "<td colspan=\"4\" width=\"100%\">";
  std::string text = title;
  // Counts of 0 and -1 both leave the bare title; "Rock" with 12 children becomes "Rock (12)".
  if (childCount > 0)
    text += " (" + std::to_string(childCount) + ")";
  CMediaObjectText::HtmlLink(out, "http://" + HostPort + "/html/" + id, text, description);
  out += "</td></tr>";
  return 0;
}
