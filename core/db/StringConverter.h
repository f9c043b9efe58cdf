#pragma once
// Keeps the texts of one database operation alive: every buffer it hands out
// stays valid until the holder is destroyed, so a text can be bound to a
// statement without copying. Texts are UTF-8 throughout.
#include <deque>
#include <string>
#include <string_view>

class CStringConverter {
public:
  CStringConverter() = default;
  CStringConverter(const CStringConverter&) = delete;
  CStringConverter& operator=(const CStringConverter&) = delete;

  // A NUL-terminated copy of `text` owned by the holder. `length`, when given,
  // receives the byte count including the terminating NUL (1 for "").
  const char* ToMultiByte(std::string_view text, int* length = nullptr);
  // The text of NUL-terminated bytes read back from SQLite; "" for a null
  // pointer, so a NULL column reads as an empty text.
  static std::string ToWide(const unsigned char* bytes);
  static std::string ToWide(const char* bytes);

private:
  std::deque<std::string> m_buffers;  // a deque never moves its elements
};
