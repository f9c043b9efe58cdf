#include "kit/SoapAction.h"

#include "common/StringUtils.h"
#include "kit/Result.h"
#include "kit/UpnpService.h"

CSoapAction::CSoapAction(std::string service_type, std::string name,
                         const CActionDescription* description)
    : m_serviceType(std::move(service_type)), m_name(std::move(name)), m_description(description) {
  if (m_description && m_name.empty())
    m_name = m_description->name;
}

int CSoapAction::SetArgumentValue(const std::string& name, std::string value) {
  const CActionArgument* declared = m_description ? m_description->FindArgument(name) : nullptr;
  if (m_description && !declared)
    return KIT_ERROR_NO_SUCH_ITEM;
  for (auto& entry : m_values) {
    if (vxm::EqualsNoCase(entry.first, name)) {
      entry.second = std::move(value);
      return KIT_SUCCESS;
    }
  }
  m_values.emplace_back(declared ? declared->name : name, std::move(value));
  return KIT_SUCCESS;
}

const std::string* CSoapAction::Find(const std::string& name) const {
  for (const auto& entry : m_values) {
    if (vxm::EqualsNoCase(entry.first, name))
      return &entry.second;
  }
  return nullptr;
}

bool CSoapAction::GetArgumentValue(const std::string& name, std::string& value) const {
  const std::string* found = Find(name);
  if (!found) {
    value.clear();
    return false;
  }
  value = *found;
  return true;
}

std::string CSoapAction::GetArgumentValue(const std::string& name) const {
  std::string value;
  GetArgumentValue(name, value);
  return value;
}

void CSoapAction::SetError(int code, std::string description) {
  m_errorCode = code;
  m_errorDescription = std::move(description);
}

bool CSoapAction::IsOut(const std::string& name) const {
  const CActionArgument* arg = m_description ? m_description->FindArgument(name) : nullptr;
  return arg && arg->out;
}

CSoapAction::Arguments CSoapAction::Ordered(bool out) const {
  Arguments result;
  if (!m_description) {
    // Without a description the values are a call's in-arguments; no answer is written from them.
    return out ? Arguments() : m_values;
  }
  for (const auto& arg : m_description->arguments) {
    if (arg.out != out)
      continue;
    std::string value;
    if (GetArgumentValue(arg.name, value) || out)
      result.emplace_back(arg.name, value);
  }
  return result;
}

void CSoapAction::VisitArguments(bool out, const Visitor& visit) const {
  if (!m_description) {
    if (!out) {
      for (const auto& [name, value] : m_values)
        visit(name, value);
    }
    return;
  }
  static const std::string kUnset;
  for (const auto& arg : m_description->arguments) {
    if (arg.out != out)
      continue;
    const std::string* value = Find(arg.name);
    if (value || out)
      visit(arg.name, value ? *value : kUnset);
  }
}

int CSoapAction::VerifyInArguments(const CServiceDescription& scpd) {
  if (!m_description)
    return KIT_SUCCESS;
  for (const auto& arg : m_description->arguments) {
    if (arg.out)
      continue;
    std::string value;
    bool present = GetArgumentValue(arg.name, value);
    const CStateVariableDescription* var = scpd.FindStateVariable(arg.related);
    if (!present || (var && !var->Validate(value))) {
      SetError(402, "Invalid Args");
      return KIT_ERROR_INVALID_PARAMETERS;
    }
  }
  return KIT_SUCCESS;
}

void CSoapAction::SetOutArgumentsFromStateVariables(const CUpnpService& service) {
  if (!m_description)
    return;
  for (const auto& arg : m_description->arguments) {
    std::string value;
    if (!arg.out || GetArgumentValue(arg.name, value))
      continue;
    if (service.GetStateVariableValue(arg.related, value))
      SetArgumentValue(arg.name, value);
  }
}
