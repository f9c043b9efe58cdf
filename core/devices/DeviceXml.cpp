/*
 * Parses the definition text into a pugixml tree and moves a cursor of two nodes over it:
 * m_parent, whose children are searched, and m_current, the child last found, null before the
 * first. Load has to succeed before the cursor is moved; FindElem, IntoElem and OutOfElem then
 * walk the tree while the readers take attributes from m_current. The functions at the end turn
 * attribute text into numbers.
 */
#include "core/devices/DeviceXml.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/StringUtils.h"
#include "kit/XmlReader.h"

namespace {

constexpr size_t kMaxFileSize = 16u << 20;
constexpr int kMaxDepth = 16;

bool NameIs(const char* name, std::string_view wanted) { return vxm::EqualsNoCase(name, wanted); }

}  // namespace

bool CDeviceXml::Load(std::string_view text) {
  m_doc.reset();
  if (text.empty() || CXmlReader::Parse(text, m_doc, kMaxFileSize, kMaxDepth) != 0) return false;
  if (!m_doc.document_element()) return false;
  // The document itself is the first parent, so the root element is reached with FindElem like any
  // other.
  m_parent = m_doc;
  m_current = pugi::xml_node();
  return true;
}

// Searches forward only, so repeated calls give elements of one name in turn. A miss leaves the
// cursor in place; to reach an earlier sibling, call ResetMainPos first.
bool CDeviceXml::FindElem(std::string_view name) {
  pugi::xml_node node = m_current ? m_current.next_sibling() : m_parent.first_child();
  for (; node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element && NameIs(node.name(), name)) {
      m_current = node;
      return true;
    }
  }
  return false;
}

bool CDeviceXml::IntoElem() {
  if (!m_current) return false;
  m_parent = m_current;
  m_current = pugi::xml_node();
  return true;
}

bool CDeviceXml::OutOfElem() {
  if (!m_parent || m_parent == m_doc) return false;
  // The element left becomes current, so the next FindElem goes on with its following siblings.
  m_current = m_parent;
  m_parent = m_parent.parent();
  return true;
}

void CDeviceXml::Restore(const Position& position) {
  m_parent = position.parent;
  m_current = position.current;
}

std::string CDeviceXml::GetAttrib(std::string_view name) const {
  for (pugi::xml_attribute a = m_current.first_attribute(); a; a = a.next_attribute())
    if (NameIs(a.name(), name)) return a.value();
  return {};
}

std::string CDeviceXml::GetData() const { return m_current.text().get(); }

void CDeviceXml::ReadInt(std::string_view name, int& value) const {
  const std::string text = GetAttrib(name);
  if (text.empty()) return;
  const long long v = vxm::ParseLeadingInt(text);
  // Clamped, not wrapped: 3000000000 gives 2147483647. Text without a leading number stores 0 over
  // the caller's default.
  value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

void CDeviceXml::ReadInt64(std::string_view name, int64_t& value) const {
  const std::string text = GetAttrib(name);
  if (!text.empty()) value = vxm::ParseLeadingInt(text);
}

void CDeviceXml::ReadFlag(std::string_view name, bool& value) const {
  const std::string text = GetAttrib(name);
  // Needs a number: "1" gives true, while the word "true" reads as 0 and gives false.
  if (!text.empty()) value = vxm::ParseLeadingInt(text) != 0;
}

namespace vxm {

long long ParseLeadingInt(std::string_view text) {
  const std::string s(text);
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would turn a
  // good number into 0.
  errno = 0;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  return errno == ERANGE ? 0 : v;
}

std::vector<int> ParseIntList(std::string_view text) {
  std::vector<int> out;
  for (const std::string& part : Split(text, '|')) {
    const char* p = part.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    // Trailing text is allowed: "128|12x|-1|x" gives 128 and 12.
    const bool digits = end != p && (end[-1] >= '0' && end[-1] <= '9');
    if (!digits || errno == ERANGE || v <= 0 || v > INT_MAX) continue;
    out.push_back(static_cast<int>(v));
  }
  return out;
}

std::vector<int> ParseRateList(std::string_view text) {
  std::vector<int> out;
  for (const std::string& part : Split(text, '|')) {
    const double v = std::strtod(part.c_str(), nullptr);
    // Written as a negation so that NaN is dropped too; the upper limit keeps the product within
    // int.
    if (!(v > 0) || v > INT_MAX / 1000.0) continue;
    // A hair above the product, so that 29.97 gives 29970 and not 29969.
    out.push_back(static_cast<int>(v * 1000.0 + 1e-6));
  }
  return out;
}

}  // namespace vxm
