#include "core/library/FileRecordCache.h"

#include <list>
#include <mutex>
#include <unordered_map>

#include "core/library/DBItemFile.h"

namespace {

// Shared, so that a look-up copies the record after letting go of the lock, or
// hands the record itself out.
struct SEntry {
  uint64_t generation;
  std::shared_ptr<const CDBItemFile> file;
};

struct SCache {
  std::mutex lock;
  std::list<SEntry> entries;  // most recently used first
  std::unordered_map<int64_t, std::list<SEntry>::iterator> index;
  uint64_t newest = 0;  // the newest generation asked for or kept

  // Generations only grow: once a newer one is in force, no look-up can
  // match an older entry again, so they all go. False for an older one.
  bool Current(uint64_t generation) {
    if (generation < newest) return false;
    if (generation > newest) {
      entries.clear();
      index.clear();
      newest = generation;
    }
    return true;
  }

  void Drop(std::list<SEntry>::iterator it) {
    index.erase(it->file->ID);
    entries.erase(it);
  }

  // The entry of `id` at `generation`, made the most recent; null when none.
  // Under the lock.
  std::shared_ptr<const CDBItemFile> Take(uint64_t generation, int64_t id) {
    if (!Current(generation)) return nullptr;
    auto it = index.find(id);
    if (it == index.end()) return nullptr;
    if (it->second->generation != generation) {
      Drop(it->second);
      return nullptr;
    }
    entries.splice(entries.begin(), entries, it->second);
    return it->second->file;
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
    found = cache.Take(generation, id);
  }
  return found ? found->Clone() : nullptr;
}

std::vector<std::shared_ptr<const CDBItemFile>> CFileRecordCache::Share(uint64_t generation,
                                                                        const std::vector<int64_t>& ids) {
  std::vector<std::shared_ptr<const CDBItemFile>> found(ids.size());
  if (generation == 0) return found;
  SCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  for (size_t i = 0; i < ids.size(); ++i) found[i] = cache.Take(generation, ids[i]);
  return found;
}

void CFileRecordCache::Keep(uint64_t generation, const CDBItemFile& file) {
  if (generation == 0) return;
  Keep(generation, std::shared_ptr<const CDBItemFile>(file.Clone()));
}

void CFileRecordCache::Keep(uint64_t generation, std::shared_ptr<const CDBItemFile> file) {
  if (generation == 0 || !file) return;
  SCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  if (!cache.Current(generation)) return;
  if (auto it = cache.index.find(file->ID); it != cache.index.end()) cache.Drop(it->second);
  const int64_t id = file->ID;
  cache.entries.push_front({generation, std::move(file)});
  cache.index.emplace(id, cache.entries.begin());
  while (cache.entries.size() > kMaxFiles) cache.Drop(std::prev(cache.entries.end()));
}

void CFileRecordCache::Clear() {
  SCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  cache.entries.clear();
  cache.index.clear();
  cache.newest = 0;
}

size_t CFileRecordCache::Size() {
  SCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  return cache.entries.size();
}
