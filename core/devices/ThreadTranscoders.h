#pragma once
// The transcoding scheduler of one program: every 2 s it compares its live job
// threads with the shared Transcoding table, starts the oldest queued job
// within the allowed hours when no job is active, lets the job streamed most
// recently run and suspends the others, and carries out cancel (6) and
// start-now (8) requests. Keeps the list of its program's job threads, which
// add and remove themselves. Stopping it stops every job thread. With no job
// in the table and no job thread it sleeps until a job is queued or starts
// (WakeIfIdle; a job thread's arrival wakes it itself).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/TimeUtils.h"
#include "kit/Thread.h"

class CDBHelper;
class CDBTranscoding;
class CDevices;
class CThreadTranscoder;

class CThreadTranscoders : public CThread {
public:
  static constexpr std::chrono::milliseconds kPeriod{2000};
  static constexpr int kStopAttempts = 10000;

  CThreadTranscoders(bool server, CDevices* devices);
  ~CThreadTranscoders() override;

  int Start() override;
  // Asks the thread to end and waits for it (and so for its jobs).
  void StopAndWait();
  // Asks the thread to end without waiting.
  void SignalStop();

  // One scheduling pass (the thread runs one every 2 s). True while there is
  // work: a job in the table or a job thread here.
  bool ProcessTranscodings();
  // Turns the queued row `jobId` into a running job under a new id.
  void StartTranscoder(int64_t jobId, CDBHelper& helper);
  // Stops every job thread and waits until the list is empty (at most 500 s).
  void StopTranscoderThreads();

  // The job list. Job threads delete themselves when they end, so a job is
  // only touched with the list locked: WithTranscoder runs `act` on the first
  // job thread of `jobId` under the lock and tells whether there was one.
  // `act` must not call back into the list.
  // Adding wakes the scheduler and calls the job-started hook.
  void AddTranscoder(CThreadTranscoder* job);
  // Before Start: called (on the job's starting thread) when a job thread
  // joins the list: its output is coming.
  void SetJobStarted(std::function<void()> started) { m_jobStarted = std::move(started); }
  void RemoveTranscoder(CThreadTranscoder* job);
  bool WithTranscoder(int64_t jobId, const std::function<void(CThreadTranscoder&)>& act);
  size_t TranscoderCount();

  // Conversions that requests start at once are bounded to what the machine
  // can run: each holds a slot from before its job row is written until its
  // job thread ends. One client address takes all but one of them, so that
  // another device still gets one. A slot is empty when every one is taken,
  // or every one the client may take.
  class CSlot {
  public:
    CSlot() = default;
    ~CSlot() { Release(); }
    CSlot(CSlot&& other) noexcept
        : m_owner(std::exchange(other.m_owner, nullptr)), m_client(std::move(other.m_client)) {}
    CSlot& operator=(CSlot&& other) noexcept {
      if (this != &other) {
        Release();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_client = std::move(other.m_client);
      }
      return *this;
    }
    explicit operator bool() const { return m_owner != nullptr; }
    void Release();

  private:
    friend class CThreadTranscoders;
    CSlot(CThreadTranscoders* owner, std::string client) : m_owner(owner), m_client(std::move(client)) {}
    CThreadTranscoders* m_owner = nullptr;
    std::string m_client;
  };
  // A slot for a conversion that `client` (its address; "" for none) asks for.
  CSlot ReserveSlot(const std::string& client = {});
  // Slots taken now; the bound (the processors online, unless set).
  int SlotsTaken();
  int SlotLimit();
  void SetSlotLimit(int limit);

  // Replaces the clock of the hour window (tests); empty restores local time.
  void SetClock(std::function<vxm::COleDateTime()> clock) { m_clock = std::move(clock); }

protected:
  void Run() override;

private:
  using JobList = std::vector<std::unique_ptr<CDBTranscoding>>;
  bool InsideWindow();
  void StartQueued(CDBHelper& helper, JobList& rows);
  void Arbitrate(CDBHelper& helper, const JobList& active);
  // The oldest server video or picture job that has a job thread here; 0 when none.
  int64_t FindOldestServerTranscoder(const JobList& active);
  // The first job thread of `jobId`; the caller holds m_listLock.
  CThreadTranscoder* FindLocked(int64_t jobId) const;
  void SuspendTranscoders(CDBHelper& helper);
  void ActOnRequests(CDBHelper& helper, const JobList& rows);

  const bool m_server;
  CDevices* m_devices;  // not owned
  std::mutex m_passLock;  // held for a pass and by StopAndWait
  std::mutex m_listLock;  // guards m_jobs
  std::vector<CThreadTranscoder*> m_jobs;  // not owned, in order of creation
  std::function<vxm::COleDateTime()> m_clock;
  int m_slotsTaken = 0;  // guarded by m_listLock, as are the limit and the counts per client
  int m_slotLimit;
  std::map<std::string, int> m_clientSlots;
  std::function<void()> m_jobStarted;
};
