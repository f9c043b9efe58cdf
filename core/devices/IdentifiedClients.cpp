/*
 * Remembers identified devices by the text of their request key, each valid for one data
 * generation only. Find and Keep both work on copies, so a caller can change its row without
 * touching the kept one.
 */
#include "core/devices/IdentifiedClients.h"

// The parts joined by NUL, which none of them holds.
std::string CIdentifiedClients::Text(const SKey& key) {
  std::string text;
  text.reserve(key.ip.size() + key.mac.size() + key.userAgent.size() + key.xavClient.size() + key.server.size() + 4);
  for (const std::string* part : {&key.ip, &key.mac, &key.userAgent, &key.xavClient, &key.server}) {
    text += *part;
    // Without a separator, "ab" + "c" and "a" + "bc" would share an entry.
    text += '\0';
  }
  return text;
}

std::unique_ptr<CDBDevice> CIdentifiedClients::Find(uint64_t generation, const SKey& key) const {
  if (generation == 0) return nullptr;
  const std::string text = Text(key);
  std::shared_ptr<const CDBDevice> found;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_clients.find(text);
    if (it == m_clients.end() || it->second.generation != generation) return nullptr;
    // Sharing the row keeps it alive if another thread clears the map, so the copy can be made
    // outside the lock.
    found = it->second.device;
  }
  return std::make_unique<CDBDevice>(*found);
}

void CIdentifiedClients::Keep(uint64_t generation, const SKey& key, const CDBDevice& device) {
  if (generation == 0) return;
  auto copy = std::make_shared<const CDBDevice>(device);
  std::string text = Text(key);
  std::lock_guard<std::mutex> lock(m_lock);
  // Entries of an older generation are of no use any more.
  if (m_clients.size() >= kMaxClients) std::erase_if(m_clients, [generation](const auto& entry) {
    return entry.second.generation != generation;
  });
  // All entries are current, so the whole map goes to keep the bound.
  if (m_clients.size() >= kMaxClients) m_clients.clear();
  m_clients[std::move(text)] = {generation, std::move(copy)};
}

void CIdentifiedClients::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_clients.clear();
}
