#include "platform/NeighbourTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/StringUtils.h"

namespace {

constexpr int kMaxLines = 65536;
constexpr unsigned long kCompleted = 0x2;  // ATF_COM

// "aa:bb:cc:dd:ee:ff" in any case, 1 to 8 bytes; lower-cased into `out`.
bool ReadHardwareAddress(const std::string& text, std::string& out) {
  const std::vector<std::string> parts = vxm::Split(text, ':');
  if (parts.empty() || parts.size() > 8) return false;
  bool nonZero = false;
  for (const std::string& part : parts) {
    if (part.size() != 2 || !isxdigit(static_cast<unsigned char>(part[0])) ||
        !isxdigit(static_cast<unsigned char>(part[1])))
      return false;
    nonZero = nonZero || part != "00";
  }
  out = vxm::ToLowerAscii(text);
  return nonZero;
}

}  // namespace

std::string vxm::LookupMacAddress(const std::string& ip, const std::string& table) {
  std::ifstream in(table);
  if (!in || ip.empty()) return {};
  std::string line;
  std::getline(in, line);  // column titles
  for (int n = 0; n < kMaxLines && std::getline(in, line); ++n) {
    std::istringstream fields(line);
    std::string address, type, flags, hardware;
    if (!(fields >> address >> type >> flags >> hardware) || address != ip) continue;
    if ((std::strtoul(flags.c_str(), nullptr, 16) & kCompleted) == 0) continue;
    std::string mac;
    if (ReadHardwareAddress(hardware, mac)) return mac;
  }
  return {};
}
