#pragma once
// The cursor the device-definition reader walks the file with: a current
// parent, the child it stands on, and stepping in and out. Element and
// attribute names compare without regard to ASCII case; an absent or empty
// attribute reads as "".
#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CDeviceXml {
public:
  struct Position {
    pugi::xml_node parent;
    pugi::xml_node current;
  };

  // Parses `text`; false when no document element results.
  bool Load(std::string_view text);
  // Moves to the next child element named `name` after the current one.
  bool FindElem(std::string_view name);
  // Starts the search among the current children again from the first.
  void ResetMainPos() { m_current = pugi::xml_node(); }
  // Steps into the current element; false when there is none.
  bool IntoElem();
  // Steps back out; the element left becomes the current one.
  bool OutOfElem();
  std::string GetAttrib(std::string_view name) const;
  bool HasAttrib(std::string_view name) const { return !GetAttrib(name).empty(); }
  std::string GetData() const;
  Position Save() const { return {m_parent, m_current}; }
  void Restore(const Position& position);

  // Attribute readers: an absent attribute leaves `value` as it is.
  void ReadInt(std::string_view name, int& value) const;
  void ReadInt64(std::string_view name, int64_t& value) const;
  void ReadFlag(std::string_view name, bool& value) const;

private:
  pugi::xml_document m_doc;
  pugi::xml_node m_parent;
  pugi::xml_node m_current;
};

namespace vxm {
// 1 PAL, 2 NTSC, 3 JAPAN, 4 KOREA (ASCII case ignored); 0 for anything else.
int DeviceSystemCode(std::string_view name);
// Leading blanks, a sign, digits; 0 when the text does not start with a number.
long long ParseLeadingInt(std::string_view text);
// The "|"-list of positive 32-bit integers; other parts are dropped.
std::vector<int> ParseIntList(std::string_view text);
// The "|"-list of positive decimals, times 1000 and cut to integers.
std::vector<int> ParseRateList(std::string_view text);
}  // namespace vxm
