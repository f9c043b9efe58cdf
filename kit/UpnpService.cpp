#include "kit/UpnpService.h"

#include "common/StringUtils.h"
#include "kit/Result.h"
#include "kit/XmlText.h"

CUpnpService::CUpnpService(std::string type, std::string id, std::string name)
    : m_type(std::move(type)), m_id(std::move(id)), m_name(std::move(name)) {}

std::string CUpnpService::ScpdUrl() const {
  std::lock_guard lock(m_lock);
  return m_scpdUrl;
}

std::string CUpnpService::ControlUrl() const {
  std::lock_guard lock(m_lock);
  return m_controlUrl;
}

std::string CUpnpService::EventUrl() const {
  std::lock_guard lock(m_lock);
  return m_eventUrl;
}

void CUpnpService::SetUrls(std::string scpd, std::string control, std::string event) {
  std::lock_guard lock(m_lock);
  m_scpdUrl = std::move(scpd);
  m_controlUrl = std::move(control);
  m_eventUrl = std::move(event);
}

int CUpnpService::SetScpd(const std::string& xml) {
  CServiceDescription description;
  if (int result = description.Parse(xml); result != KIT_SUCCESS)
    return result;
  std::lock_guard lock(m_lock);
  m_description = std::move(description);
  m_hasScpd = true;
  for (const auto& var : m_description.StateVariables()) {
    CVariable& entry = m_variables[var.name];
    entry.value = var.default_value;
    entry.evented = var.evented;
  }
  return KIT_SUCCESS;
}

bool CUpnpService::HasScpd() const {
  std::lock_guard lock(m_lock);
  return m_hasScpd;
}

int CUpnpService::SetLocked(const std::string& name, const std::string& value, bool& notify) {
  auto it = m_variables.find(name);
  if (it == m_variables.end())
    return KIT_ERROR_NO_SUCH_ITEM;
  if (it->second.value == value)
    return KIT_SUCCESS;
  it->second.value = value;
  if (it->second.evented) {
    it->second.pending = true;
    notify = true;
  }
  return KIT_SUCCESS;
}

int CUpnpService::SetStateVariable(const std::string& name, const std::string& value) {
  bool notify = false;
  int result;
  {
    std::lock_guard lock(m_lock);
    result = SetLocked(name, value, notify);
  }
  if (notify)
    NotifyChange();
  return result;
}

void CUpnpService::NotifyChange() {
  std::lock_guard lock(m_listenerLock);
  if (m_listener)
    m_listener(*this);
}

int CUpnpService::IncStateVariable(const std::string& name) {
  bool notify = false;
  int result;
  {
    std::lock_guard lock(m_lock);
    auto it = m_variables.find(name);
    if (it == m_variables.end())
      return KIT_ERROR_NO_SUCH_ITEM;
    long long number = 0;
    vxm::ParseInt64(it->second.value, number);
    number = (number < 0 || number >= 4294967295LL) ? 0 : number + 1;
    result = SetLocked(name, std::to_string(number), notify);
  }
  if (notify)
    NotifyChange();
  return result;
}

int CUpnpService::SetStateVariableRate(const std::string& name, std::chrono::milliseconds interval) {
  std::lock_guard lock(m_lock);
  auto it = m_variables.find(name);
  if (it == m_variables.end())
    return KIT_ERROR_NO_SUCH_ITEM;
  it->second.rate = interval;
  return KIT_SUCCESS;
}

bool CUpnpService::GetStateVariableValue(const std::string& name, std::string& value) const {
  std::lock_guard lock(m_lock);
  auto it = m_variables.find(name);
  if (it == m_variables.end()) {
    value.clear();
    return false;
  }
  value = it->second.value;
  return true;
}

CUpnpService::Variables CUpnpService::EventedVariables() const {
  std::lock_guard lock(m_lock);
  Variables result;
  for (const auto& var : m_description.StateVariables()) {
    auto it = m_variables.find(var.name);
    if (var.evented && it != m_variables.end())
      result.emplace_back(var.name, it->second.value);
  }
  return result;
}

CUpnpService::Variables CUpnpService::TakeDueChanges(Clock::time_point now, Clock::time_point& next_due) {
  std::lock_guard lock(m_lock);
  Variables result;
  next_due = Clock::time_point::max();
  for (const auto& var : m_description.StateVariables()) {
    auto it = m_variables.find(var.name);
    if (it == m_variables.end() || !it->second.pending)
      continue;
    CVariable& entry = it->second;
    const Clock::time_point due = entry.last_sent + entry.rate;
    if (entry.rate.count() > 0 && entry.last_sent != Clock::time_point{} && due > now) {
      next_due = std::min(next_due, due);
      continue;
    }
    entry.pending = false;
    entry.last_sent = now;
    result.emplace_back(var.name, entry.value);
  }
  return result;
}

void CUpnpService::SetChangeListener(ChangeListener listener) {
  std::lock_guard lock(m_listenerLock);
  m_listener = std::move(listener);
}

void CUpnpService::UpdateStateVariables(const Variables& values) {
  std::lock_guard lock(m_lock);
  for (const auto& [name, value] : values) m_variables[name].value = value;
}

void CUpnpService::WriteDescription(pugi::xml_node service_list) const {
  std::lock_guard lock(m_lock);
  pugi::xml_node service = service_list.append_child("service");
  CXmlText::AddChild(service, "serviceType", m_type);
  CXmlText::AddChild(service, "serviceId", m_id);
  CXmlText::AddChild(service, "SCPDURL", m_scpdUrl);
  CXmlText::AddChild(service, "controlURL", m_controlUrl);
  CXmlText::AddChild(service, "eventSubURL", m_eventUrl);
}
