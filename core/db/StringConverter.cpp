#include "core/db/StringConverter.h"

const char* CStringConverter::ToMultiByte(std::string_view text, int* length) {
  const std::string& buffer = m_buffers.emplace_back(text);
  if (length) *length = static_cast<int>(buffer.size()) + 1;
  return buffer.c_str();
}

std::string CStringConverter::ToWide(const unsigned char* bytes) {
  return ToWide(reinterpret_cast<const char*>(bytes));
}

std::string CStringConverter::ToWide(const char* bytes) {
  return bytes ? std::string(bytes) : std::string();
}
