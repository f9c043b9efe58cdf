#pragma once
// The lookup helper's maps: 17 hash buckets keyed by UTF-8 text, a new key
// going first into its bucket. Enumeration runs bucket 0 to 16 and, in a
// bucket, newest to oldest; the "first result" of a lookup is the first entry
// in that order. Putting a key that is present replaces its value in place.
#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <utility>

template <class Value>
class COnlineResultMap {
public:
  using Entry = std::pair<std::string, Value>;

  // h = h * 33 + b over the key's bytes as signed 8-bit values, 32-bit unsigned.
  static size_t Bucket(std::string_view key) {
    uint32_t h = 0;
    for (char ch : key)
      h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch)));
    return h % kBuckets;
  }

  // The value stored under `key`, or null.
  Value* Find(std::string_view key) {
    for (Entry& entry : m_buckets[Bucket(key)])
      if (entry.first == key)
        return &entry.second;
    return nullptr;
  }
  // Stores `value` under `key`; returns the stored value.
  Value& Put(std::string key, Value value) {
    if (Value* held = Find(key)) {
      *held = std::move(value);
      return *held;
    }
    auto& bucket = m_buckets[Bucket(key)];
    bucket.emplace_front(std::move(key), std::move(value));
    ++m_size;
    return bucket.front().second;
  }
  void Clear() {
    for (auto& bucket : m_buckets)
      bucket.clear();
    m_size = 0;
  }
  size_t Size() const { return m_size; }
  bool Empty() const { return m_size == 0; }

  // Calls `visit(key, value)` in enumeration order until it returns false.
  template <class Visit>
  void ForEach(Visit&& visit) {
    for (auto& bucket : m_buckets)
      for (Entry& entry : bucket)
        if (!visit(entry.first, entry.second))
          return;
  }
  // The first entry in enumeration order, or null.
  Entry* First() {
    for (auto& bucket : m_buckets)
      if (!bucket.empty())
        return &bucket.front();
    return nullptr;
  }

private:
  static constexpr size_t kBuckets = 17;
  std::array<std::list<Entry>, kBuckets> m_buckets;
  size_t m_size = 0;
};
