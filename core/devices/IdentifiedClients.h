#pragma once
// Clients identified from their requests, each kept for the data generation
// of the configuration database it was read in (CDataVersion): a request from
// the same address and hardware address with the same identifying headers
// gets a copy of the same row, definition attached, without the look-ups,
// until any connection of any process commits to that database. Bounded; any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/db/DBDevice.h"

class CIdentifiedClients {
public:
  static constexpr size_t kMaxClients = 256;

  // What identifies a request: address, hardware address and the headers
  // matched against the definitions, as the identification reads them.
  struct SKey {
    std::string ip;
    std::string mac;
    std::string userAgent;
    std::string xavClient;
    std::string server;
  };

  // A copy of the client kept for `key` at `generation`; null when none.
  std::unique_ptr<CDBDevice> Find(uint64_t generation, const SKey& key) const;
  // Keeps a copy of `device`, identified for `key` at `generation` (above 0).
  void Keep(uint64_t generation, const SKey& key, const CDBDevice& device);
  // Drops every client (the definitions they point to are replaced).
  void Clear();

private:
  struct SEntry {
    uint64_t generation;
    std::shared_ptr<const CDBDevice> device;
  };
  static std::string Text(const SKey& key);

  mutable std::mutex m_lock;
  std::unordered_map<std::string, SEntry> m_clients;
};
