#pragma once
// The Streaming row of one answer, kept up to date as its body is read: at
// most once a second, plus once at the end. Writes go through the calling
// thread's helper connection, which is closed again right after.
#include <chrono>
#include <cstdint>

class CStreamProgress {
public:
  explicit CStreamProgress(int64_t streamingId) : m_id(streamingId) {}
  ~CStreamProgress() { Flush(); }
  CStreamProgress(const CStreamProgress&) = delete;
  CStreamProgress& operator=(const CStreamProgress&) = delete;

  bool Recorded() const { return m_id > 0; }
  // Notes the position; writes it when a second has passed since the last write.
  void Update(int64_t currentByte, int64_t totalBytes);
  // Writes the last noted position when it was not written yet.
  void Flush();

private:
  void Write();

  int64_t m_id;
  int64_t m_current = 0;
  int64_t m_total = 0;
  bool m_pending = false;
  std::chrono::steady_clock::time_point m_last{};
};
