#pragma once
// Element look-ups that compare tag names without regard to ASCII case, as the
// readers of side files and other programs' XML need.
#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

class CXmlNoCase {
public:
  // The first child element named `name`, or an empty node.
  static pugi::xml_node Child(const pugi::xml_node& parent, std::string_view name);
  // Every child element named `name`, in document order.
  static std::vector<pugi::xml_node> Children(const pugi::xml_node& parent, std::string_view name);
  // The first top-level element of `doc` named one of `names`, tried in that order.
  static pugi::xml_node Root(const pugi::xml_document& doc, std::initializer_list<std::string_view> names);
  // The element's text (child text and CDATA), trimmed.
  static std::string Text(const pugi::xml_node& node);
};
