#include "kit/UrlText.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string CUrlText::Encode(std::string_view text, std::string_view escapes) {
  std::string out;
  out.reserve(text.size() + 8);
  AppendEncoded(out, text, escapes);
  return out;
}

void CUrlText::AppendEncoded(std::string& out, std::string_view text, std::string_view escapes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  bool escaped[128] = {};  // bytes above 0x7E are escaped anyway
  for (char c : escapes) {
    if (static_cast<unsigned char>(c) < 0x80)
      escaped[static_cast<unsigned char>(c)] = true;
  }
  escaped[static_cast<unsigned char>('%')] = true;
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte <= 0x7E && !escaped[byte])
      continue;
    out.append(text.data() + run, i - run);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

std::string CUrlText::Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}
