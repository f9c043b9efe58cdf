#pragma once
// Closes a thread's main, helper and configuration connections, in that order,
// when the thread ends. Armed by the connection maps on a thread's first
// connection of any kind.
class CDBThreadGuard {
public:
  // Makes sure the calling thread has its guard; cheap after the first call.
  static void Arm();
  // Gives the calling thread's connections back to their pools (kept for the
  // next user when idle) before a long wait; the thread keeps no pointer to
  // them across it.
  static void GiveBack();
  // Before the wait of a thread that looks again only in a minute or so:
  // closes its connections instead. Kept, they would cost the pools' closer
  // two passes (their release, their close) for each look.
  static void Drop();
  ~CDBThreadGuard();

private:
  CDBThreadGuard() = default;
};
