#pragma once
// Parses XML from outside with pugixml under fixed limits: a size cap, no
// document type declaration (so no entity can be declared, let alone resolved),
// and a nesting cap.
#include <pugixml.hpp>

#include <string>
#include <string_view>

class CXmlReader {
public:
  static constexpr size_t kDefaultMaxSize = 1 << 20;
  static constexpr int kDefaultMaxDepth = 32;

  // Fills `doc` from `text`. Returns KIT_SUCCESS, KIT_ERROR_HTTP_TOO_LARGE for a
  // text over `max_size`, KIT_ERROR_INVALID_SYNTAX for malformed XML, a DOCTYPE
  // or nesting deeper than `max_depth`.
  static int Parse(std::string_view text, pugi::xml_document& doc,
                   size_t max_size = kDefaultMaxSize, int max_depth = kDefaultMaxDepth);

  // The local part of an element name ("s:Envelope" -> "Envelope").
  static std::string_view LocalName(const pugi::xml_node& node);
  // The namespace URI bound to the node's prefix (or the default namespace), "" when none.
  static std::string NamespaceOf(const pugi::xml_node& node);
  // The first child element with that local name (any prefix), or an empty node.
  static pugi::xml_node Child(const pugi::xml_node& parent, std::string_view local_name);
  // The text of that child, trimmed; "" when missing.
  static std::string ChildText(const pugi::xml_node& parent, std::string_view local_name);
};
