#include "kit/SsdpAnnouncer.h"

#include "common/StringUtils.h"
#include "kit/RfcDate.h"
#include "kit/UpnpType.h"


std::vector<std::pair<std::string, std::string>> CSsdpAnnouncer::Targets() const {
  const std::string udn = "uuid:" + m_info.uuid;
  std::vector<std::pair<std::string, std::string>> targets{
      {"upnp:rootdevice", udn + "::upnp:rootdevice"},
      {udn, udn},
      {m_info.device_type, udn + "::" + m_info.device_type},
  };
  for (const auto& type : m_info.service_types) {
    bool seen = false;
    for (const auto& target : targets) seen = seen || target.first == type;
    if (!seen && !type.empty())
      targets.emplace_back(type, udn + "::" + type);
  }
  return targets;
}

std::vector<CSsdpMessage> CSsdpAnnouncer::Notifications(bool alive, const std::string& location) const {
  std::vector<CSsdpMessage> messages;
  for (const auto& [nt, usn] : Targets()) {
    CSsdpMessage message;
    message.SetRequest("NOTIFY");
    message.SetHeader("HOST", vxm::Format("%s:%d", kGroup, kPort));
    if (alive) {
      message.SetHeader("CACHE-CONTROL", vxm::Format("max-age=%d", m_info.max_age));
      message.SetHeader("LOCATION", location);
    }
    message.SetHeader("NT", nt);
    message.SetHeader("NTS", alive ? "ssdp:alive" : "ssdp:byebye");
    if (alive)
      message.SetHeader("SERVER", m_info.server);
    message.SetHeader("USN", usn);
    messages.push_back(std::move(message));
  }
  return messages;
}

std::vector<CSsdpMessage> CSsdpAnnouncer::SearchAnswers(const std::string& search_target,
                                                        const std::string& location) const {
  std::vector<std::pair<std::string, std::string>> matches;
  const auto targets = Targets();
  const bool all = search_target == "ssdp:all";
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto& [nt, usn] = targets[i];
    if (all || nt == search_target)
      matches.emplace_back(nt, usn);
    else if (i >= 2 && CUpnpType::Accepts(nt, search_target))
      matches.emplace_back(search_target, "uuid:" + m_info.uuid + "::" + search_target);
  }
  std::vector<CSsdpMessage> answers;
  for (const auto& [st, usn] : matches) {
    CSsdpMessage message;
    message.SetResponse(200, "OK");
    message.SetHeader("CACHE-CONTROL", vxm::Format("max-age=%d", m_info.max_age));
    message.SetHeader("DATE", CRfcDate::Now());
    message.SetHeader("EXT", "");
    message.SetHeader("LOCATION", location);
    message.SetHeader("SERVER", m_info.server);
    message.SetHeader("ST", st);
    message.SetHeader("USN", usn);
    answers.push_back(std::move(message));
  }
  return answers;
}
