#pragma once
// Text for the XML 1.0 documents we write (SOAP, events, descriptions, DIDL-Lite,
// HTML): only characters XML 1.0 allows survive. Other control characters and
// U+FFFE/U+FFFF are dropped; a byte that does not start well-formed UTF-8
// becomes U+FFFD.
#include <pugixml.hpp>

#include <string>
#include <string_view>

class CXmlText {
public:
  // `text` holding only XML 1.0 characters, in UTF-8.
  static std::string Clean(std::string_view text);
  // Clean, with &, <, > and CR written as references; `attribute` also
  // escapes the double quote, tab and line feed (for a "..." value).
  static std::string Escape(std::string_view text, bool attribute = false);
  static void AppendEscaped(std::string& out, std::string_view text, bool attribute = false);
  // Clean, with &, < and > written as references; tab, line feed and CR stay
  // (element text as a DOM writer writes it).
  static void AppendText(std::string& out, std::string_view text);
  // True when `name` can stand as an element or attribute name (ASCII letters,
  // digits, '_', '-', '.', one ':' inside, not starting with a digit, '-' or '.').
  static bool IsName(std::string_view name);
  // Appends <name>Clean(value)</name> below `parent` and returns it.
  static pugi::xml_node AddChild(pugi::xml_node parent, const char* name, std::string_view value);
};
