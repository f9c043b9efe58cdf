#pragma once
// An outage of the library's storage as one queue sees it (a full data
// folder, an I/O error, a file held locked too long). A unit of work whose
// writes failed begins it; from then on one unit at a time (a probe) is tried,
// after a pause that doubles from kFirstPause to kMaxPause while probes fail;
// a probe that stores its results ends it. Units begun before the outage end
// as they may: they neither end it nor lengthen its pause. Logged once when it
// begins and once when it ends. Any thread.
#include <chrono>
#include <mutex>
#include <string>

class CStorageOutage {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstPause{1000};
  static constexpr std::chrono::milliseconds kMaxPause{15000};
  // How a unit of work was let start; given back when it ends.
  enum class EStart { kNo, kNormal, kProbe };
  // What a unit of work that ended did with its writes.
  enum class EResult { kStored, kFailed, kNothing };

  // `what` names the queue in the log ("File queue").
  explicit CStorageOutage(std::string what) : m_what(std::move(what)) {}

  // Whether a unit of work may start now (kNo: not yet).
  EStart MayStart(Clock::time_point now = Clock::now());
  // A unit let start as `start` ended with `result`.
  void Ended(EStart start, EResult result, Clock::time_point now = Clock::now());
  bool InOutage() const;
  // The time until a probe may start (0 when one may, or outside an outage).
  std::chrono::milliseconds UntilNextTry(Clock::time_point now = Clock::now()) const;

private:
  const std::string m_what;
  mutable std::mutex m_lock;  // guards the state below
  bool m_outage = false;
  bool m_probing = false;  // the outage's probe runs
  std::chrono::milliseconds m_pause{0};
  Clock::time_point m_nextTry{};
};
