/*
 * Finds the hardware address belonging to an IP address by scanning a text table laid out like the
 * kernel's ARP table. ReadFields splits each line, and the first one with the right address, the
 * completed flag and an address that ReadHardwareAddress accepts ends the scan. A table that
 * cannot be opened gives the same empty result as an address without an entry.
 */
#include "platform/NeighbourTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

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
    // One byte other than "00" is enough; an address of zeros only is refused.
    nonZero = nonZero || part != "00";
  }
  out = vxm::ToLowerAscii(text);
  return nonZero;
}

// getline's buffer.
struct CLineBuffer {
  // getline allocates and grows the buffer with malloc, so free releases it, whichever return is
  // taken.
  ~CLineBuffer() { std::free(data); }
  char* data = nullptr;
  size_t capacity = 0;
};

// The first four blank-separated fields of `line`; false when it has fewer.
bool ReadFields(std::string_view line, std::string_view (&fields)[4]) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  size_t at = 0;
  for (std::string_view& field : fields) {
    const size_t start = line.find_first_not_of(kBlanks, at);
    if (start == std::string_view::npos) return false;
    // A field running to the end of the line yields npos, which min turns into the line's length.
    at = std::min(line.find_first_of(kBlanks, start), line.size());
    field = line.substr(start, at - start);
  }
  return true;
}

}  // namespace

std::string vxm::LookupMacAddress(const std::string& ip, const std::string& table) {
  // Loopback addresses never have an entry in the kernel's table.
  if (ip.empty() || (table == kNeighbourTablePath && ip.rfind("127.", 0) == 0)) return {};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(table.c_str(), "re"), &std::fclose);
  if (!in) return {};
  CLineBuffer line;
  std::string mac;
  // The first line holds the column titles.
  for (int n = 0; n <= kMaxLines; ++n) {
    const ssize_t length = getline(&line.data, &line.capacity, in.get());
    if (length < 0) break;
    // Views into getline's buffer, which the next call may overwrite or move, so they hold for
    // this pass only.
    std::string_view fields[4];
    if (n == 0 || !ReadFields(std::string_view(line.data, static_cast<size_t>(length)), fields) || fields[0] != ip)
      continue;
    // The flags are hexadecimal: "0x2" passes, "0x0" is skipped.
    if ((std::strtoul(std::string(fields[2]).c_str(), nullptr, 16) & kCompleted) == 0) continue;
    if (ReadHardwareAddress(std::string(fields[3]), mac)) return mac;
  }
  return {};
}
