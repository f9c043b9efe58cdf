#pragma once
// A descriptor that turns readable when the wall clock is set or the machine
// resumes from sleep (a timerfd cancelled on a clock change), so that a
// thread can sleep in poll() and still notice a resume. RAII.
class CClockChangeWatch {
public:
  CClockChangeWatch();
  ~CClockChangeWatch();
  CClockChangeWatch(const CClockChangeWatch&) = delete;
  CClockChangeWatch& operator=(const CClockChangeWatch&) = delete;

  // -1 when the timer could not be made (the caller then looks on a period).
  int Fd() const { return m_fd; }
  // After poll reported Fd readable: true when the clock changed; the watch
  // is armed again for the next change.
  bool Changed();

private:
  bool Arm();
  int m_fd = -1;
};
