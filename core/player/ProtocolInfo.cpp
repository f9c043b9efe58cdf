#include "core/player/ProtocolInfo.h"

#include "common/StringUtils.h"

namespace {

bool FieldMatches(const std::string& sink, const std::string& resource, bool ignoreCase) {
  if (sink == "*" || resource == "*")
    return true;
  return ignoreCase ? vxm::EqualsNoCase(sink, resource) : sink == resource;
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
  fields[3] = text;
  for (int i = 0; i < 3; ++i) {
    if (vxm::Trim(fields[i]).empty())
      return false;
  }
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
    if (vxm::StartsWithNoCase(item, kName))
      return item.substr(kName.size());
  }
  return "";
}

bool CProtocolInfo::Accepts(const CProtocolInfo& resource) const {
  if (!FieldMatches(protocol, resource.protocol, false) || !FieldMatches(network, resource.network, false) ||
      !FieldMatches(contentFormat, resource.contentFormat, true))
    return false;
  const std::string mine = DlnaProfile(), theirs = resource.DlnaProfile();
  return mine.empty() || theirs.empty() || mine == theirs;
}
