#pragma once
// An ordered list of HTTP header fields. Names compare case-insensitively
// (ASCII); names keep the case they were given; values may be empty.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CHttpHeaders {
public:
  using Field = std::pair<std::string, std::string>;  // name, value

  // The first value of `name`, or nullptr. The pointer lives until the next change.
  const std::string* Get(std::string_view name) const;
  // The first value of `name`, or `fallback`.
  std::string GetOr(std::string_view name, std::string_view fallback = {}) const;
  bool Has(std::string_view name) const { return Get(name) != nullptr; }
  // Replaces the first field of that name (removing further ones) or appends.
  void Set(std::string_view name, std::string_view value);
  // Appends unless a field of that name exists; true when appended.
  bool AddIfAbsent(std::string_view name, std::string_view value);
  // Appends, keeping fields of the same name.
  void Add(std::string_view name, std::string_view value);
  // Removes every field of that name; the number removed.
  int Remove(std::string_view name);
  void Clear() { m_fields.clear(); }

  const std::vector<Field>& Fields() const { return m_fields; }
  size_t Size() const { return m_fields.size(); }
  auto begin() const { return m_fields.begin(); }
  auto end() const { return m_fields.end(); }

  // ASCII case-insensitive comparison of two header names.
  static bool NameEquals(std::string_view a, std::string_view b);

private:
  std::vector<Field> m_fields;
};
