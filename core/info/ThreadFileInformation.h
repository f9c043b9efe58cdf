#pragma once
// The worker that probes one path or network address for a manager dialog,
// so that the dialog's thread never waits on the network. The dialog sets
// the file, starts the worker and waits for it in short steps; a dialog that
// gives up calls Stop, which ends the probe early. Deleting the object joins
// the thread, so a worker never outlives its owner. The item is the caller's
// and must not be touched by anyone else until the worker has ended.
#include <atomic>
#include <string>

#include "core/info/FFmpegHelper.h"
#include "kit/Thread.h"

class CDBItemFile;

class CThreadFileInformation : public CThread {
public:
  CThreadFileInformation();
  ~CThreadFileInformation() override;

  // Before Start: what to probe (a full local path, else a network address) and
  // the item to fill; clears the option flag and sets the finished flag.
  void SetFile(std::string path, CDBItemFile* item);
  // The limits of a network probe (tests shorten them).
  void SetLimits(const CFFmpegHelper::SURLProbeLimits& limits) { m_limits = limits; }
  // Ends a running probe as soon as the libraries next look (and asks the thread to quit).
  void Stop() override;
  // False while the probe runs.
  bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }
  // 0 when the probe ran to its end, -1 otherwise.
  int ExitCode() const { return IsFinished() ? 0 : -1; }

  bool m_bOption = false;  // tags are read with a local file's streams

protected:
  void Run() override;

private:
  std::string m_strPath;
  CDBItemFile* m_pItem = nullptr;
  CFFmpegHelper::SURLProbeLimits m_limits;
  std::atomic<bool> m_finished{false};
  std::atomic<bool> m_cancel{false};
};
