#pragma once
// The body of a file answer that a conversion job may still be writing: reads
// follow the file as it grows while a Transcoding row names it, and end when
// the file stops growing and no job writes it. Progress goes to the answer's
// Streaming row.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "kit/HttpBodyStream.h"
#include "platform/SleepInhibitor.h"
#include "server/StreamProgress.h"

class CDBGrowingBufferStream : public CHttpBodyStream {
public:
  // `kind`: 10, 11, 12 files, 13 thumbnail, 16 folder picture, 40, 41, 42 outputs.
  CDBGrowingBufferStream(std::string path, int kind, int64_t streamingId);
  ~CDBGrowingBufferStream() override;

  long long Read(char* buffer, unsigned long size) override;
  bool Seek(long long offset) override;
  void Abort() override { m_aborted = true; }

  bool IsOpen() const { return m_fd >= 0; }
  // Bytes written so far for an output, the size at opening otherwise.
  int64_t GetSize();
  int64_t Tell() const { return m_position; }
  // How long a reader that caught up with a running job waits before it asks again.
  void SetWaitInterval(std::chrono::milliseconds wait) { m_wait = wait; }
  // Keeps the computer awake while the answer lasts.
  void KeepAwake(CSleepInhibitor::CHold hold) { m_awake = std::move(hold); }

private:
  int64_t SizeLocked();
  bool Growing() const { return m_kind == 40 || m_kind == 41 || m_kind == 42; }
  long long CaughtUp();

  int m_fd = -1;
  int m_kind;
  std::string m_path;
  std::mutex m_mutex;
  int64_t m_size = 0;
  int64_t m_position = 0;
  CStreamProgress m_progress;
  std::chrono::milliseconds m_wait{25};
  std::atomic<bool> m_aborted{false};
  CSleepInhibitor::CHold m_awake;
};
