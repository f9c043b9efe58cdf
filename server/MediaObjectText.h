#pragma once
// Pieces that the container and item writers share: title capitalisation,
// album art and icon, the class element, the request's host and port, and
// the start of an HTML row.
#include <cstdint>
#include <string>

#include "kit/MediaObject.h"

class CHttpRequest;

class CMediaObjectText {
public:
  // Upper-cases the first byte of the title (ASCII) when bit 0 of `advanced` is set.
  static void Capitalise(CMediaObject& object, int advanced);
  static void AlbumArtAndIcon(const CMediaObject& object, uint32_t mask, std::string& out);
  static void ClassElement(const CMediaObject& object, std::string& out);
  // "address:port" the request arrived on: the base of every URL written for
  // it (never the Host header, which the client chooses).
  static std::string HostPort(const CHttpRequest& request);
  // "<tr>" or the shaded row start for odd indexes, then the picture cell:
  // the object's own picture (served by us), empty without one.
  static void HtmlRowStart(std::string& out, int index, const std::string& icon);
  // Title, link and description cell.
  static void HtmlLink(std::string& out, const std::string& href, const std::string& text,
                       const std::string& description);
};
