#pragma once
// Percent-encoding of URL parts. Control bytes, bytes above 0x7E, the percent
// sign and every character of the escape set are written as %XX (upper-case).
#include <string>
#include <string_view>

class CUrlText {
public:
  // Space ! " < > \ ^ ` { | } ? # [ ]: the set of a path.
  static constexpr std::string_view kPathEscapes = " !\"<>\\^`{|}?#[]";
  // The path set without '?': the set of a query value.
  static constexpr std::string_view kQueryEscapes = " !\"<>\\^`{|}#[]";

  static std::string Encode(std::string_view text, std::string_view escapes);
  // Encode appended to `out`; `text` must not lie within `out`.
  static void AppendEncoded(std::string& out, std::string_view text, std::string_view escapes);
  // %XX sequences become bytes; a '%' without two hex digits stays.
  static std::string Decode(std::string_view text);
};
