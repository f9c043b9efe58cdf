// Server device identities per local address and port.
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "common/StringUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"

namespace {

// A random (version 4) UUID in lower-case 8-4-4-4-12 form, from the kernel's random source.
std::string NewUUID() {
  uint8_t b[16];
  size_t got = 0;
  while (got < sizeof(b)) {
    const ssize_t n = getrandom(b + got, sizeof(b) - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
    if (n < 0 && errno != EINTR) break;
  }
  if (got < sizeof(b)) {  // no random source: the C++ one, seeded from the device
    std::random_device rd;
    for (uint8_t& byte : b) byte = static_cast<uint8_t>(rd());
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  return vxm::Format("%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3],
                     b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

}  // namespace

std::string CDBConfig::GetServerID(const std::string& address, unsigned port) {
  const std::string key = address + vxm::Format(":%d", static_cast<int>(port));
  std::string id;
  bool found = false;
  int64_t row = 0;
  CDBStatement select;
  if (select.Prepare(Handle(), "SELECT ServerID, ID FROM ServerIDs WHERE IPAddress=?1")) {
    select.BindText(1, key);
    if (select.Step() == SQLITE_ROW) {
      found = true;
      id = select.ColumnText(0);
      row = select.ColumnInt64(1);
    } else {
      LOG_VXMM(LOG_INFO, "IP address not found: %s", key.c_str());
    }
  }
  select.Finalize();
  if (!id.empty()) return id;
  id = NewUUID();
  // A found row without an identity is filled; another row would never be
  // found while it comes first, and every start would make a new identity.
  CDBStatement store;
  const bool prepared = found ? store.Prepare(Handle(), "UPDATE ServerIDs SET IPAddress=?1, ServerID=?2 WHERE ID=?3")
                                : store.Prepare(Handle(), "INSERT OR REPLACE INTO ServerIDs VALUES(NULL, ?1, ?2)");
  if (prepared) {
    store.BindText(1, key);
    store.BindText(2, id);
    if (found) store.BindInt64(3, row);
    if (store.Step() == SQLITE_DONE)
      LOG_VXMM(LOG_INFO, "Added IP address: %s (%s)", key.c_str(), id.c_str());
    else
      LOG_VXMM(LOG_SEVERE, "Cannot add ipaddress/id to database: %s (%s)", key.c_str(), id.c_str());
  }
  return id;
}

std::map<std::string, std::string> CDBConfig::GetServerIDs() {
  std::map<std::string, std::string> ids;
  CDBStatement select;
  if (select.Prepare(Handle(), "SELECT IPAddress, ServerID FROM ServerIDs")) {
    while (select.Step() == SQLITE_ROW) ids[select.ColumnText(0)] = select.ColumnText(1);
  }
  return ids;
}
