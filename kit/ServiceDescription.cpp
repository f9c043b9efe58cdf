#include "kit/ServiceDescription.h"

#include "common/StringUtils.h"
#include "kit/Result.h"
#include "kit/XmlReader.h"

namespace {

struct CIntegerType {
  const char* name;
  long long minimum, maximum;
};

constexpr CIntegerType kIntegerTypes[] = {
    {"ui1", 0, 255},
    {"ui2", 0, 65535},
    {"ui4", 0, 4294967295LL},
    {"i1", -128, 127},
    {"i2", -32768, 32767},
    {"i4", -2147483648LL, 2147483647LL},
    {"int", -2147483648LL, 2147483647LL},
};

const CIntegerType* IntegerType(const std::string& type) {
  for (const auto& entry : kIntegerTypes) {
    if (vxm::EqualsNoCase(type, entry.name))
      return &entry;
  }
  return nullptr;
}

bool ParseBoolean(const std::string& value) {
  static const char* const kValues[] = {"0", "1", "true", "false", "yes", "no"};
  for (const char* v : kValues) {
    if (vxm::EqualsNoCase(value, v))
      return true;
  }
  return false;
}

CActionDescription ReadAction(const pugi::xml_node& node) {
  CActionDescription action;
  action.name = CXmlReader::ChildText(node, "name");
  pugi::xml_node list = CXmlReader::Child(node, "argumentList");
  for (pugi::xml_node arg = list.first_child(); arg; arg = arg.next_sibling()) {
    if (CXmlReader::LocalName(arg) != "argument")
      continue;
    CActionArgument argument;
    argument.name = CXmlReader::ChildText(arg, "name");
    argument.out = vxm::EqualsNoCase(CXmlReader::ChildText(arg, "direction"), "out");
    argument.related = CXmlReader::ChildText(arg, "relatedStateVariable");
    if (!argument.name.empty())
      action.arguments.push_back(std::move(argument));
  }
  return action;
}

CStateVariableDescription ReadVariable(const pugi::xml_node& node) {
  CStateVariableDescription var;
  var.name = CXmlReader::ChildText(node, "name");
  std::string type = CXmlReader::ChildText(node, "dataType");
  if (!type.empty())
    var.type = type;
  var.evented = !vxm::EqualsNoCase(node.attribute("sendEvents").value(), "no");
  var.default_value = CXmlReader::ChildText(node, "defaultValue");
  pugi::xml_node list = CXmlReader::Child(node, "allowedValueList");
  for (pugi::xml_node v = list.first_child(); v; v = v.next_sibling()) {
    if (CXmlReader::LocalName(v) == "allowedValue")
      var.allowed.push_back(vxm::Trim(v.text().get()));
  }
  pugi::xml_node range = CXmlReader::Child(node, "allowedValueRange");
  if (range) {
    var.has_range = vxm::ParseInt64(CXmlReader::ChildText(range, "minimum"), var.minimum) &&
                    vxm::ParseInt64(CXmlReader::ChildText(range, "maximum"), var.maximum);
  }
  return var;
}

}  // namespace

const CActionArgument* CActionDescription::FindArgument(const std::string& arg_name) const {
  for (const auto& arg : arguments) {
    if (vxm::EqualsNoCase(arg.name, arg_name))
      return &arg;
  }
  return nullptr;
}

bool CStateVariableDescription::Validate(const std::string& value) const {
  if (const CIntegerType* integer = IntegerType(type)) {
    long long number = 0;
    if (!vxm::ParseInt64(vxm::Trim(value), number) || number < integer->minimum ||
        number > integer->maximum)
      return false;
    if (has_range && (number < minimum || number > maximum))
      return false;
  } else if (vxm::EqualsNoCase(type, "boolean")) {
    if (!ParseBoolean(vxm::Trim(value)))
      return false;
  }
  if (allowed.empty())
    return true;
  for (const auto& candidate : allowed) {
    if (candidate == value)
      return true;
  }
  return false;
}

int CServiceDescription::Parse(const std::string& xml) {
  m_actions.clear();
  m_variables.clear();
  m_text.clear();
  pugi::xml_document doc;
  if (int result = CXmlReader::Parse(xml, doc); result != KIT_SUCCESS)
    return result;
  pugi::xml_node scpd = doc.document_element();
  if (CXmlReader::LocalName(scpd) != "scpd")
    return KIT_ERROR_INVALID_SYNTAX;
  pugi::xml_node actions = CXmlReader::Child(scpd, "actionList");
  for (pugi::xml_node a = actions.first_child(); a; a = a.next_sibling()) {
    if (CXmlReader::LocalName(a) == "action") {
      CActionDescription action = ReadAction(a);
      if (!action.name.empty())
        m_actions.push_back(std::move(action));
    }
  }
  pugi::xml_node table = CXmlReader::Child(scpd, "serviceStateTable");
  for (pugi::xml_node v = table.first_child(); v; v = v.next_sibling()) {
    if (CXmlReader::LocalName(v) == "stateVariable") {
      CStateVariableDescription var = ReadVariable(v);
      if (!var.name.empty())
        m_variables.push_back(std::move(var));
    }
  }
  m_text = xml;
  return KIT_SUCCESS;
}

const CActionDescription* CServiceDescription::FindAction(const std::string& name) const {
  for (const auto& action : m_actions) {
    if (vxm::EqualsNoCase(action.name, name))
      return &action;
  }
  return nullptr;
}

const CStateVariableDescription* CServiceDescription::FindStateVariable(const std::string& name) const {
  for (const auto& var : m_variables) {
    if (var.name == name)
      return &var;
  }
  return nullptr;
}
