#pragma once
// The body of a live capture answer: the datagrams an ffmpeg process sends to
// a local UDP port. The first datagram from the stream's own address fixes
// the sender (the socket is connected to it), so datagrams from anyone else
// are dropped. A datagram longer than a read keeps its rest for the next one.
// The answer ends with an empty datagram or after a silence of the time-out.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kit/HttpBodyStream.h"
#include "platform/SleepInhibitor.h"
#include "server/StreamProgress.h"

class CDBGrowingBufferStreamUDP : public CHttpBodyStream {
public:
  static constexpr int kReceiveTimeoutMs = 45000;
  static constexpr size_t kBufferBytes = 64 * 1024;

  CDBGrowingBufferStreamUDP(std::string address, int port, int64_t streamingId);
  ~CDBGrowingBufferStreamUDP() override;

  long long Read(char* buffer, unsigned long size) override;
  bool Seek(long long) override { return true; }  // a live stream starts where it stands
  void Abort() override;

  bool IsBound() const { return m_bound; }
  // The bound port (the one asked for, or the one taken for port 0).
  int Port() const { return m_port; }
  void SetReceiveTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
  // Keeps the computer awake while the answer lasts.
  void KeepAwake(CSleepInhibitor::CHold hold) { m_awake = std::move(hold); }

private:
  // A datagram from the stream's sender into the buffer; its size, or kEnd/kError.
  long long Receive();

  std::string m_address;
  int m_port;
  int m_fd = -1;
  bool m_bound = false;
  bool m_connected = false;
  std::mutex m_mutex;
  std::vector<char> m_buffer;
  size_t m_pending = 0;  // bytes of the last datagram not yet handed out
  size_t m_offset = 0;
  CStreamProgress m_progress;
  int m_timeoutMs = kReceiveTimeoutMs;
  std::atomic<bool> m_aborted{false};
  CSleepInhibitor::CHold m_awake;
};
