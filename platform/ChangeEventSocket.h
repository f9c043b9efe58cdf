#pragma once
// Change events between the two programs: one UNIX datagram socket per
// receiving side in the user's runtime folder. A datagram carries one event
// index (1..8); the receiver keeps only datagrams whose sender has its own uid
// (SO_PASSCRED) and merges what arrived per wake. One receiver per side: the
// bind holds an flock on "<socket>.lock" for the receiver's life, and the
// receiver removes both files when it closes.
#include <cstdint>
#include <string>

class CChangeEventSocket {
public:
  static constexpr int kIndexCount = 9;
  // Result of Send.
  enum ESend { kSent = 0, kNoReceiver = 1, kFailed = -1 };

  CChangeEventSocket() = default;
  ~CChangeEventSocket();
  CChangeEventSocket(const CChangeEventSocket&) = delete;
  CChangeEventSocket& operator=(const CChangeEventSocket&) = delete;

  // The socket of receiving side `side` (0 manager, 1 server); "" without a runtime folder.
  static std::string SocketPath(int side);
  // Binds `path` (mode 0600). False with `error` set when another live
  // receiver holds it or a system call fails. A socket left by a dead one is replaced.
  bool Bind(const std::string& path, std::string& error);
  // Waits up to `timeoutMs` (< 0: no limit) for datagrams or `wakeFd` readable,
  // then drains every datagram waiting. Returns the bit mask of indexes 1..8
  // received from our uid (0 when none), or -1 when polling failed.
  int Wait(int wakeFd, int timeoutMs);
  int Fd() const { return m_fd; }
  const std::string& Path() const { return m_path; }

  // Sends `index` to the receiver at `path`. kNoReceiver when none is bound
  // there; kFailed (errno kept) on any other error. Any thread.
  static ESend Send(const std::string& path, int index);

private:
  // Takes the flock on `lockPath` (made when missing). False with `error`
  // empty when another receiver holds it.
  bool Lock(const std::string& lockPath, std::string& error);
  uint32_t Drain();
  void Close();

  int m_fd = -1;
  int m_lockFd = -1;
  std::string m_path;
  std::string m_lockPath;  // set while the lock is held
};
