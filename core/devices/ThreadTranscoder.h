#pragma once
// One conversion job: runs its ffmpeg child through a redirector, writes the
// child's progress into the job's Transcoding row every 100 ms, judges the
// outcome, deletes the row at the end and the output of a failed or stopped
// job (with the job's conversion choice, unless told to keep it). A detached
// thread: it deletes itself when Run returns. It is in its scheduler's job
// list from construction to destruction.
//
// Threads: the redirector's reader calls SetOutput; the scheduler calls
// Suspend, Resume, RequestStop and KeepChoice; everything else is the job's own.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/devices/ThreadTranscoders.h"
#include "core/devices/TranscoderCommand.h"
#include "core/devices/TranscoderRedirector.h"
#include "core/library/DBForcedFile.h"
#include "kit/Thread.h"

class CThreadTranscoder : public CThread {
public:
  static constexpr int kPollMs = 100;
  static constexpr int kStopGraceMs = 2000;

  CThreadTranscoder(bool server, CTranscoderCommand command, int64_t jobId, CThreadTranscoders* scheduler,
                    const CDBForcedFile& choice);
  // A job that a request started at once holds its slot until it ends.
  void HoldSlot(CThreadTranscoders::CSlot slot) { m_slot = std::move(slot); }
  ~CThreadTranscoder() override;

  // Logs the start line and starts the thread.
  int Start() override;
  // One chunk of the child's output (the redirector's reader thread).
  void SetOutput(const std::string& text);

  // Stop and continue the child; -1 when there is none or it is already so.
  int Suspend();
  int Resume();
  bool IsSuspended() const { return m_suspended.load(); }
  void RequestStop() { m_stop.store(true); }
  bool IsStopping() const { return m_stop.load(); }
  // A stopped job then keeps its file and device's conversion choice.
  void KeepChoice() { m_forgetChoice.store(false); }
  int64_t JobId() const { return m_jobId; }

  struct SProgress {
    int64_t seconds = 0;
    int fps = 0;
    int bitrate = 0;  // bits per second (kilobits << 10)
  };
  // Reads ffmpeg's status line from the last 120 characters of `console`.
  static SProgress ParseProgress(const std::string& console);

protected:
  void Run() override;

private:
  // Polls until the job ended or was stopped; true when the end text was seen.
  bool Poll();
  void FinishChild(bool ended);
  void RemoveOutput(const std::string& path, bool success);

  const bool m_server;
  const CTranscoderCommand m_command;
  std::atomic<bool> m_stop{false};
  std::mutex m_consoleLock;  // guards m_console
  std::string m_console;
  CThreadTranscoders* m_scheduler;
  const int64_t m_jobId;
  std::mutex m_childLock;  // guards the redirector's child operations
  CTranscoderRedirector m_redirector;
  std::atomic<bool> m_suspended{false};
  const CDBForcedFile m_choice;
  std::atomic<bool> m_forgetChoice{true};
  CThreadTranscoders::CSlot m_slot;
};
