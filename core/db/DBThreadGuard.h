#pragma once
// Closes a thread's main, helper and configuration connections, in that order,
// when the thread ends. Armed by the connection maps on a thread's first
// connection of any kind.
class CDBThreadGuard {
public:
  // Makes sure the calling thread has its guard; cheap after the first call.
  static void Arm();
  ~CDBThreadGuard();

private:
  CDBThreadGuard() = default;
};
