#include "kit/HttpHeaders.h"

#include <algorithm>

namespace {
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
}  // namespace

bool CHttpHeaders::NameEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

const std::string* CHttpHeaders::Get(std::string_view name) const {
  for (const Field& field : m_fields)
    if (NameEquals(field.first, name)) return &field.second;
  return nullptr;
}

std::string CHttpHeaders::GetOr(std::string_view name, std::string_view fallback) const {
  const std::string* value = Get(name);
  return value ? *value : std::string(fallback);
}

void CHttpHeaders::Set(std::string_view name, std::string_view value) {
  auto first = std::find_if(m_fields.begin(), m_fields.end(),
                            [&](const Field& f) { return NameEquals(f.first, name); });
  if (first == m_fields.end()) {
    Add(name, value);
    return;
  }
  first->second.assign(value);
  auto rest = std::remove_if(first + 1, m_fields.end(),
                             [&](const Field& f) { return NameEquals(f.first, name); });
  m_fields.erase(rest, m_fields.end());
}

bool CHttpHeaders::AddIfAbsent(std::string_view name, std::string_view value) {
  if (Has(name)) return false;
  Add(name, value);
  return true;
}

void CHttpHeaders::Add(std::string_view name, std::string_view value) {
  m_fields.emplace_back(std::string(name), std::string(value));
}

int CHttpHeaders::Remove(std::string_view name) {
  auto rest = std::remove_if(m_fields.begin(), m_fields.end(),
                             [&](const Field& f) { return NameEquals(f.first, name); });
  int removed = static_cast<int>(m_fields.end() - rest);
  m_fields.erase(rest, m_fields.end());
  return removed;
}
