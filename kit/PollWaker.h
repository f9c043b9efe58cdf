#pragma once
// An eventfd that wakes a thread blocked in poll() (RAII).
class CPollWaker {
public:
  CPollWaker();
  ~CPollWaker();
  CPollWaker(const CPollWaker&) = delete;
  CPollWaker& operator=(const CPollWaker&) = delete;
  int Fd() const { return m_fd; }
  void Wake();
  // Clears pending wake-ups (call after poll reported the fd readable).
  void Drain();

private:
  int m_fd;
};
