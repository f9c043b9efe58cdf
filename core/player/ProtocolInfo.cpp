/*
 * Parses protocol info text and decides whether a renderer's sink entry accepts a resource. Parse
 * fills the four fields that Accepts compares in turn: protocol and network exactly, the format
 * with its aliases, then the profile that DlnaProfile reads out of the fourth field at each call.
 * Nothing is cached, so the fields may be changed between calls.
 */
#include "core/player/ProtocolInfo.h"

#include <iterator>

#include "common/StringUtils.h"

namespace {

// MIME types that name the same format; renderers list one, servers send another.
constexpr const char* kAliases[][5] = {
    {"audio/wav", "audio/x-wav", "audio/wave", "audio/vnd.wave", nullptr},
    {"audio/mpeg", "audio/mp3", "audio/x-mp3", "audio/mpeg3", "audio/x-mpeg"},
    {"audio/flac", "audio/x-flac", nullptr, nullptr, nullptr},
    {"audio/mp4", "audio/x-m4a", "audio/m4a", nullptr, nullptr},
    {"audio/aac", "audio/x-aac", nullptr, nullptr, nullptr},
    {"video/x-matroska", "video/x-mkv", "video/mkv", nullptr, nullptr},
    {"video/x-msvideo", "video/avi", "video/x-avi", "video/msvideo", nullptr},
    {"image/jpeg", "image/jpg", "image/pjpeg", nullptr, nullptr},
};

int AliasGroup(const std::string& type) {
  for (size_t group = 0; group < std::size(kAliases); ++group)
    for (const char* alias : kAliases[group])
      if (alias && vxm::EqualsNoCase(type, alias)) return static_cast<int>(group);
  return -1;
}

bool FieldMatches(const std::string& sink, const std::string& resource) {
  return sink == "*" || resource == "*" || sink == resource;
}

// Equal without regard to case, or aliases of one type with the same parameters ("audio/L16;rate=44100").
bool FormatMatches(const std::string& sink, const std::string& resource) {
  if (sink == "*" || resource == "*" || vxm::EqualsNoCase(sink, resource))
    return true;
  const size_t a = sink.find(';'), b = resource.find(';');
  const std::string sinkType = vxm::Trim(sink.substr(0, a)), resourceType = vxm::Trim(resource.substr(0, b));
  const std::string sinkParameters = a == std::string::npos ? "" : vxm::Trim(sink.substr(a));
  const std::string resourceParameters = b == std::string::npos ? "" : vxm::Trim(resource.substr(b));
  const int group = AliasGroup(sinkType);
  // The test for group >= 0 matters: two unknown types both give -1 and would otherwise pass as
  // aliases. "audio/x-wav" and "audio/wav" are both in group 0 and match when their parameters
  // agree.
  return group >= 0 && group == AliasGroup(resourceType) && vxm::EqualsNoCase(sinkParameters, resourceParameters);
}

}  // namespace

bool CProtocolInfo::Parse(std::string_view text) {
  std::string_view fields[4];
  for (int i = 0; i < 3; ++i) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
      return false;
    fields[i] = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  // Only the first three colons separate fields, so the rest goes into the fourth with any colons
  // it holds.
  fields[3] = text;
  for (int i = 0; i < 3; ++i) {
    if (vxm::Trim(fields[i]).empty())
      return false;
  }
  // Written after all checks, so a failed parse has changed no field.
  protocol = vxm::Trim(fields[0]);
  network = vxm::Trim(fields[1]);
  contentFormat = vxm::Trim(fields[2]);
  additionalInfo = vxm::Trim(fields[3]);
  return true;
}

std::string CProtocolInfo::DlnaProfile() const {
  for (const std::string& parameter : vxm::Split(additionalInfo, ';')) {
    const std::string item = vxm::Trim(parameter);
    constexpr std::string_view kName = "DLNA.ORG_PN=";
    // The first match wins. The name is found without regard to case, but the value keeps its own
    // and Accepts compares it exactly.
    if (vxm::StartsWithNoCase(item, kName))
      return item.substr(kName.size());
  }
  return "";
}

bool CProtocolInfo::Accepts(const CProtocolInfo& resource) const {
  if (!FieldMatches(protocol, resource.protocol) || !FieldMatches(network, resource.network) ||
      !FormatMatches(contentFormat, resource.contentFormat))
    return false;
  const std::string mine = DlnaProfile(), theirs = resource.DlnaProfile();
  // A profile named on one side only is no obstacle.
  return mine.empty() || theirs.empty() || mine == theirs;
}
