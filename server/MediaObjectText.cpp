/*
 * Appends DIDL-Lite and HTML fragments to a string that the caller passes in, so a writer chains
 * the pieces in output order. Text taken from an object goes through the CDidl helpers, while the
 * markup around it is written literally. Capitalise alone changes the object, so it has to run
 * before the title is written out.
 */
#include "server/MediaObjectText.h"

#include "kit/Didl.h"
#include "kit/HttpRequest.h"

void CMediaObjectText::Capitalise(CMediaObject& object, int advanced) {
  // The range test keeps the subtraction to ASCII lower case: "abc" becomes "Abc", while a title
  // starting with a digit or a multi-byte UTF-8 letter stays as it is.
  if ((advanced & 1) && !object.title.empty() && object.title[0] >= 'a' && object.title[0] <= 'z')
    object.title[0] = static_cast<char>(object.title[0] - 'a' + 'A');
}

void CMediaObjectText::AlbumArtAndIcon(const CMediaObject& object, uint32_t mask, std::string& out) {
  if (mask & CDidl::kAlbumArt) {
    for (const CMediaAlbumArt& art : object.albumArts) {
      out += "<upnp:albumArtURI";
      if (!art.dlnaProfile.empty())
        CDidl::Attribute(out, "dlna:profileID", art.dlnaProfile);
      out += '>';
      CDidl::Escape(out, art.uri);
      out += "</upnp:albumArtURI>";
    }
  }
  // The icon depends on the kSearchClass bit, not on kAlbumArt, so a mask can ask for either
  // without the other.
  if ((mask & CDidl::kSearchClass) && !object.iconUri.empty())
    CDidl::Element(out, "upnp:icon", object.iconUri);
}

void CMediaObjectText::ClassElement(const CMediaObject& object, std::string& out) {
  out += "<upnp:class";
  if (!object.className.empty())
    CDidl::Attribute(out, "name", object.className);
  out += '>';
  CDidl::Escape(out, object.classType);
  out += "</upnp:class>";
}

std::string CMediaObjectText::HostPort(const CHttpRequest& request) {
  return request.LocalAddress().Ip() + ":" + std::to_string(request.LocalAddress().Port());
}

void CMediaObjectText::HtmlRowStart(std::string& out, int index, const std::string& icon) {
  out += (index % 2) ? "<tr bgcolor=\"F5F5F5\">" : "<tr>";
  out += "<td width=\"48\">";
  if (!icon.empty()) {
    out += "<img width=\"48\" height=\"48\" border=\"0\" src=\"";
    CDidl::Escape(out, icon);
    out += "\" />";
  }
  // The cell is closed without a picture too, which keeps the columns of all rows aligned.
  out += "</td>";
}

void CMediaObjectText::HtmlLink(std::string& out, const std::string& href, const std::string& text,
                                const std::string& description) {
  out += "<a href=\"";
  CDidl::Escape(out, href);
  out += "\">";
  CDidl::Escape(out, text);
  out += "</a>";
  if (!description.empty()) {
    out += "<br />";
    CDidl::Escape(out, description);
  }
}
