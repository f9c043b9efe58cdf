/*
 * Keeps small database answers in memory, tied to the generation number of the database they came
 * from. Each lookup takes the generation first, then under m_lock lets ConfigAt or LibraryAt drop
 * whatever belongs to another generation before it uses what is kept. Database reads run without
 * m_lock, so the generation is checked again before a result is stored.
 */
#include "server/BrowseFacts.h"

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DataVersion.h"

namespace {

// The value `read` gives, kept in `slot` while `at(generation)` holds.
template <class Value, class At, class Read>
Value Cached(std::mutex& lock, const CDBConnection& db, std::optional<Value>& slot, At at, Read read) {
  const uint64_t generation = CDataVersion::Generation(db);
  if (generation != 0) {
    std::lock_guard guard(lock);
    if (at(generation) && slot) return *slot;
  }
  Value value = read();
  // A commit that lands during read() changes the generation, so the value goes to the caller but
  // not into the slot, where it could pass for the new generation's.
  if (generation == 0 || CDataVersion::Generation(db) != generation) return value;
  std::lock_guard guard(lock);
  if (at(generation)) slot = value;
  return value;
}

}  // namespace

bool CBrowseFacts::ConfigAt(uint64_t generation) {
  if (m_configGeneration == generation) return true;
  m_configGeneration = generation;
  m_playCounter.reset();
  m_transcodingFolder.reset();
  return false;
}

bool CBrowseFacts::LibraryAt(uint64_t generation) {
  if (m_libraryGeneration == generation) return true;
  m_libraryGeneration = generation;
  m_fixedOrder.clear();
  m_forcedFiles.clear();
  return false;
}

int CBrowseFacts::PlayCounter(CDBConfig& config) {
  return Cached(m_lock, config, m_playCounter, [this](uint64_t at) { return ConfigAt(at); },
                [&config] { return config.GetShowPlayCounter(); });
}

std::string CBrowseFacts::TranscodingFolder(CDBConfig& config) {
  return Cached(m_lock, config, m_transcodingFolder, [this](uint64_t at) { return ConfigAt(at); },
                [&config] { return config.GetPathToTranscoding(); });
}

bool CBrowseFacts::IsFixedOrder(CDB& db, int64_t id) {
  const uint64_t generation = CDataVersion::Generation(db);
  if (generation == 0) return false;
  std::lock_guard lock(m_lock);
  // False also means not noted yet, so a caller can rely only on true.
  return LibraryAt(generation) && m_fixedOrder.count(id) > 0;
}

void CBrowseFacts::NoteFixedOrder(CDB& db, uint64_t generation, int64_t id) {
  if (generation == 0 || CDataVersion::Generation(db) != generation) return;
  std::lock_guard lock(m_lock);
  // The result does not matter here: after the call the set belongs to this generation, whether it
  // was kept or just emptied.
  LibraryAt(generation);
  // Once full, the set takes no new ids until a generation change empties it.
  if (m_fixedOrder.size() < kMaxEntries) m_fixedOrder.insert(id);
}

bool CBrowseFacts::HasForcedFiles(CDB& db, int64_t deviceId) {
  const uint64_t generation = CDataVersion::Generation(db);
  if (generation != 0) {
    std::lock_guard lock(m_lock);
    if (LibraryAt(generation)) {
      if (auto it = m_forcedFiles.find(deviceId); it != m_forcedFiles.end()) return it->second;
    }
  }
  const bool has = db.HasDeviceForcedFiles(deviceId);
  if (generation == 0 || CDataVersion::Generation(db) != generation) return has;
  std::lock_guard lock(m_lock);
  if (LibraryAt(generation) && m_forcedFiles.size() < kMaxEntries) m_forcedFiles[deviceId] = has;
  return has;
}
