#pragma once
// Keeps the transcoding folder within its size limit (TranscodingMaxSize GiB,
// oldest outputs first) and age limit (TranscodingMaxAge days), once a minute
// while it holds outputs; while it holds none it sleeps until a job starts
// (WakeIfIdle).
// Only the transcoder's own outputs in the format subfolders are counted and
// deleted, never through a symbolic link and never one a job row names.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include "core/library/TranscodedOutputs.h"
#include "kit/Thread.h"

class CThreadTranscodingFolderSize : public CThread {
public:
  static constexpr std::chrono::milliseconds kPeriod{60000};
  static constexpr int kDeleteRetries = 10;

  explicit CThreadTranscodingFolderSize(bool server);
  ~CThreadTranscodingFolderSize() override;

  void StopAndWait();
  // One pass: reads the limits and the folder and trims it. False when the
  // folder holds no output.
  bool ProcessFolders();
  // Replaces the clock of the age rule (tests); empty restores the wall clock.
  void SetClock(std::function<time_t()> clock) { m_clock = std::move(clock); }

protected:
  void Run() override;

private:
  using FileList = std::vector<CTranscodedOutputs::SOutputFile>;
  void TrimToSize(const std::string& folder, FileList& files, int64_t limitBytes);
  void TrimByAge(const std::string& folder, const FileList& files, int maxDays);
  // Deletes one output unless a job row names it; true when it is gone. `maxDays` 0: the size rule.
  bool DeleteOutput(const std::string& folder, const CTranscodedOutputs::SOutputFile& file, int maxDays);

  const bool m_server;
  std::function<time_t()> m_clock;
};
