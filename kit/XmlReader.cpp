#include "kit/XmlReader.h"

#include <vector>

#include "common/StringUtils.h"
#include "kit/Result.h"

namespace {

bool HasDoctype(std::string_view text) {
  return vxm::FindNoCase(text, "<!DOCTYPE") != std::string_view::npos ||
         vxm::FindNoCase(text, "<!ENTITY") != std::string_view::npos;
}

// Iterative walk: the depth of the deepest element.
int Depth(const pugi::xml_node& root, int limit) {
  std::vector<std::pair<pugi::xml_node, int>> stack{{root, 0}};
  int deepest = 0;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > deepest)
      deepest = depth;
    if (deepest > limit)
      return deepest;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_element)
        stack.emplace_back(child, depth + 1);
    }
  }
  return deepest;
}

}  // namespace

int CXmlReader::Parse(std::string_view text, pugi::xml_document& doc, size_t max_size,
                      int max_depth) {
  doc.reset();
  if (text.size() > max_size)
    return KIT_ERROR_HTTP_TOO_LARGE;
  if (HasDoctype(text))
    return KIT_ERROR_INVALID_SYNTAX;
  const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
  pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result || !doc.document_element() || Depth(doc, max_depth) > max_depth) {
    doc.reset();
    return KIT_ERROR_INVALID_SYNTAX;
  }
  return KIT_SUCCESS;
}

std::string_view CXmlReader::LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string CXmlReader::NamespaceOf(const pugi::xml_node& node) {
  std::string_view name = node.name();
  size_t colon = name.find(':');
  std::string attr = colon == std::string_view::npos
                         ? std::string("xmlns")
                         : "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    if (pugi::xml_attribute a = n.attribute(attr.c_str()))
      return a.value();
  }
  return "";
}

pugi::xml_node CXmlReader::Child(const pugi::xml_node& parent, std::string_view local_name) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && LocalName(child) == local_name)
      return child;
  }
  return {};
}

std::string CXmlReader::ChildText(const pugi::xml_node& parent, std::string_view local_name) {
  pugi::xml_node child = Child(parent, local_name);
  return child ? vxm::Trim(child.text().get()) : std::string();
}
