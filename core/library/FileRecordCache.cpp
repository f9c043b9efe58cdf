#include "core/library/FileRecordCache.h"

#include <list>
#include <mutex>
#include <unordered_map>

#include "core/library/DBItemFile.h"

namespace {

// Shared, so that a look-up copies the record after letting go of the lock.
struct SEntry {
  uint64_t generation;
  std::shared_ptr<const CDBItemFile> file;
};

struct SCache {
  std::mutex lock;
  std::list<SEntry> entries;  // most recently used first
  std::unordered_map<int64_t, std::list<SEntry>::iterator> index;

  void Drop(std::list<SEntry>::iterator it) {
    index.erase(it->file->ID);
    entries.erase(it);
  }
};

SCache& Cache() {
  static auto* cache = new SCache;  // lives as long as the process
  return *cache;
}

}  // namespace

std::unique_ptr<CDBItemFile> CFileRecordCache::Find(uint64_t generation, int64_t id) {
  if (generation == 0) return nullptr;
  SCache& cache = Cache();
  std::shared_ptr<const CDBItemFile> found;
  {
    std::lock_guard<std::mutex> lock(cache.lock);
    auto it = cache.index.find(id);
    if (it == cache.index.end()) return nullptr;
    if (it->second->generation != generation) {
      cache.Drop(it->second);
      return nullptr;
    }
    cache.entries.splice(cache.entries.begin(), cache.entries, it->second);
    found = it->second->file;
  }
  return found->Clone();
}

void CFileRecordCache::Keep(uint64_t generation, const CDBItemFile& file) {
  if (generation == 0) return;
  std::shared_ptr<const CDBItemFile> copy = file.Clone();
  SCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  if (auto it = cache.index.find(file.ID); it != cache.index.end()) cache.Drop(it->second);
  cache.entries.push_front({generation, std::move(copy)});
  cache.index.emplace(file.ID, cache.entries.begin());
  while (cache.entries.size() > kMaxFiles) cache.Drop(std::prev(cache.entries.end()));
}

void CFileRecordCache::Clear() {
  SCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  cache.entries.clear();
  cache.index.clear();
}

size_t CFileRecordCache::Size() {
  SCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  return cache.entries.size();
}
