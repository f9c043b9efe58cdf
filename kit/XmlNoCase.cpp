#include "kit/XmlNoCase.h"

#include "common/StringUtils.h"

pugi::xml_node CXmlNoCase::Child(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && vxm::EqualsNoCase(child.name(), name))
      return child;
  return pugi::xml_node();
}

std::vector<pugi::xml_node> CXmlNoCase::Children(const pugi::xml_node& parent, std::string_view name) {
  std::vector<pugi::xml_node> children;
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && vxm::EqualsNoCase(child.name(), name))
      children.push_back(child);
  return children;
}

pugi::xml_node CXmlNoCase::Root(const pugi::xml_document& doc, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (pugi::xml_node root = Child(doc, name))
      return root;
  return pugi::xml_node();
}

std::string CXmlNoCase::Text(const pugi::xml_node& node) {
  std::string text;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      text += child.value();
  return vxm::Trim(text);
}
