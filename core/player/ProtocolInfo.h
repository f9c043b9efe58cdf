#pragma once
// A UPnP protocol info, "protocol:network:contentFormat:additionalInfo", and
// whether a renderer's sink accepts a resource: protocol and network equal or
// "*", content format equal without regard to case, a known alias of the same
// type with the same parameters (audio/x-wav for audio/wav), or "*", and where
// both name a DLNA.ORG_PN profile the profiles equal. Other parameters of the
// fourth field do not count.
#include <string>
#include <string_view>

struct CProtocolInfo {
  std::string protocol, network, contentFormat, additionalInfo;

  // Four fields, the first three not empty. False (the fields unspecified) otherwise.
  bool Parse(std::string_view text);
  // The DLNA.ORG_PN value of the fourth field, "" without one.
  std::string DlnaProfile() const;
  // This sink accepts a resource of `resource`.
  bool Accepts(const CProtocolInfo& resource) const;
};
