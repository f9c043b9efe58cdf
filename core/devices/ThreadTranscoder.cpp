/*
 * Carries one conversion from starting its child process to cleaning up after it. Run opens the
 * child, Poll watches the collected console text for progress and for the end, and FinishChild
 * makes sure the process is gone before files are touched. Run then judges the output and
 * RemoveOutput deletes it where needed. The reader thread and the job share m_console under
 * m_consoleLock; the scheduler and the job share the child under m_childLock, and stop requests
 * travel through atomic flags.
 */
#include "core/devices/ThreadTranscoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBHelper.h"
#include "core/db/DBTranscoding.h"
#include "core/devices/ThreadTranscoders.h"
#include "core/devices/Transcoder.h"
#include "kit/LogManager.h"

namespace {

// Progress is read from this many characters at the end of the console text; a text no longer than
// this yields zeros.
constexpr size_t kProgressWindow = 120;
constexpr int kDeleteRetries = 20;
constexpr int kDeletePauseMs = 50;

// The number after `key` at `pos` of `window`, scanned from at most `length` characters.
template <class... Out>
int Scan(const std::string& window, size_t pos, size_t length, const char* format, Out*... out) {
  // Cutting the piece out first keeps sscanf from reading on into the next field.
  const std::string part = window.substr(pos, length);
  return std::sscanf(part.c_str(), format, out...);
}

}  // namespace

CThreadTranscoder::CThreadTranscoder(bool server, CTranscoderCommand command, int64_t jobId,
                                     CThreadTranscoders* scheduler, const CDBForcedFile& choice)
    : CThread(true),
      m_server(server),
      m_command(std::move(command)),
      m_scheduler(scheduler),
      m_jobId(jobId),
      m_redirector(this),
      m_choice(choice) {
  // In the constructor's body the members are ready, which matters because the scheduler may call
  // Suspend or RequestStop as soon as the job is listed.
  if (m_scheduler) m_scheduler->AddTranscoder(this);
}

CThreadTranscoder::~CThreadTranscoder() {
  LOG_TRANSCODER(LOG_FINEST, "Stopped transcoding thread");
  m_slot.Release();  // before leaving the list: the scheduler may go once the list is empty
  // Must come before m_childLock is taken. The scheduler holds its list lock while it calls
  // Suspend or Resume, which take m_childLock; holding the two in the opposite order here could
  // deadlock.
  if (m_scheduler) m_scheduler->RemoveTranscoder(this);
  std::lock_guard<std::mutex> guard(m_childLock);
  m_redirector.Close();
  m_redirector.Terminate(kStopGraceMs);
}

int CThreadTranscoder::Start() {
  LOG_TRANSCODER(LOG_FINEST, "Started transcoding thread");
  return CThread::Start();
}

void CThreadTranscoder::SetOutput(const std::string& text) {
  std::lock_guard<std::mutex> guard(m_consoleLock);
  LOG_TRANSCODER(LOG_INFO, "%s", text.c_str());
  // Appended to the whole text, so an end marker split over two chunks is still found.
  m_console += text;
}

int CThreadTranscoder::Suspend() {
  std::lock_guard<std::mutex> guard(m_childLock);
  const int previous = m_redirector.Suspend();
  // A negative result means that nothing changed, so the flag keeps its value.
  if (previous >= 0) m_suspended = true;
  return previous;
}

int CThreadTranscoder::Resume() {
  std::lock_guard<std::mutex> guard(m_childLock);
  const int previous = m_redirector.Resume();
  if (previous >= 0) m_suspended = false;
  return previous;
}

// Fields that are absent or cut off stay 0. For a status line with "fps= 25 q=28.0",
// "time=00:01:23.45" and "bitrate=1205.9kbits/s" the result is 25 fps, 83 seconds and 1205 << 10 =
// 1233920 bits per second.
CThreadTranscoder::SProgress CThreadTranscoder::ParseProgress(const std::string& console) {
  SProgress p;
  if (console.size() <= kProgressWindow) return p;
  const std::string window = console.substr(console.size() - kProgressWindow);
  size_t pos = window.find("time=");
  int h = 0, m = 0, s = 0, cs = 0;
  // 16 characters are exactly "time=00:01:23.45". The hundredths are dropped, but asking for four
  // numbers rejects a time cut off at the end of the text.
  if (pos != std::string::npos && pos > 0 && Scan(window, pos, 16, "time=%02d:%02d:%02d.%02d", &h, &m, &s, &cs) == 4)
    p.seconds = h * 3600LL + m * 60LL + s;
  pos = window.find("fps=");
  if (pos != std::string::npos && pos > 0) {
    const size_t q = window.find('q', pos);
    if (q != std::string::npos && q > pos) Scan(window, pos, q - 1 - pos, "fps=%d", &p.fps);
  }
  pos = window.find("bitrate=");
  if (pos != std::string::npos && pos > 0) {
    const size_t k = window.find('k', pos);
    int kbit = 0;
    if (k != std::string::npos && Scan(window, pos, k - pos, "bitrate=%d", &kbit) == 1) p.bitrate = kbit << 10;
  }
  return p;
}

void CThreadTranscoder::Run() {
  LOG_TRANSCODER(LOG_INFO, "Starting transcoding: %s", m_command.Text().c_str());
  {
    // The scheduler already knows this job, so the lock keeps a Suspend or Resume from meeting a
    // child that is half opened.
    std::lock_guard<std::mutex> guard(m_childLock);
    m_redirector.SetThreadPriority(0);
    m_redirector.SetPriorityClass(CRedirector::kPriorityNormal);
    m_redirector.Open(m_command.Arguments);
  }
  CDBHelper* helper = CDBHelper::GetDB(m_server);
  std::string path;
  if (helper && helper->IsOpen()) {
    helper->SetTranscodingStatus(m_jobId, TRANSCODING_CONVERTING);
    // Read now, since the row may be deleted while the job runs. If the helper is not open the
    // path stays empty, and no output is checked or removed.
    path = helper->GetTranscodingPath(m_jobId);
  }
  CDBHelper::CloseDB(false);  // given back while the job runs
  const bool ended = Poll();
  FinishChild(ended);
  bool success = ended;
  if (ended && !path.empty()) {
    struct stat st {};
    // The end text alone does not prove a usable result: a file below the minimum size turns the
    // job into a failure and is removed.
    if (stat(path.c_str(), &st) == 0 && st.st_size < CTranscoder::kMinOutputBytes) {
      LOG_TRANSCODER(LOG_SEVERE, "File size for transcoded file is too small (%lld): %s", static_cast<long long>(st.st_size),
                     path.c_str());
      success = false;
    }
  }
  // FinishChild has ended the child by now, so it no longer reads these files.
  for (const std::string& file : m_command.TempFiles) unlink(file.c_str());
  helper = CDBHelper::GetDB(m_server);
  if (helper && helper->IsOpen()) {
    helper->SetTranscodingStatus(m_jobId, ended ? TRANSCODING_DONE : TRANSCODING_FAILED);
    helper->DeleteTranscoding(m_jobId);
  }
  LOG_TRANSCODER(LOG_INFO, "Removed file from transcoding DB: %s", path.c_str());
  // m_stop is read again because a stop may arrive after Poll has seen the end; the output then
  // goes as well.
  if (m_stop || !success) RemoveOutput(path, success);
}

// The helper connection is given back after each progress write: a job may
// run (or stay suspended) for hours.
bool CThreadTranscoder::Poll() {
  for (;;) {
    std::string console;
    {
      std::lock_guard<std::mutex> guard(m_consoleLock);
      // Works on a copy so that the reader thread is not held up by the parsing and the database
      // write.
      console = m_console;
    }
    bool ended = false, failed = false;
    if (!console.empty()) {
      const SProgress p = ParseProgress(console);
      CDBHelper* helper = CDBHelper::GetDB(m_server);
      if (helper && helper->IsOpen()) helper->SetTranscodingProgress(m_jobId, p.seconds, p.fps, p.bitrate);
      CDBHelper::CloseDB(false);
      ended = console.find(CRedirector::kEndMarker) != std::string::npos;
      failed = !ended && (console.find("Redirect console error") != std::string::npos ||
                          console.find("Unsupported video codec") != std::string::npos);
    }
    // A stop outranks an end seen in the same round, and the end text outranks the error texts.
    // The result is true only for an end without a stop.
    if (m_stop || ended || failed) return ended && !m_stop;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

// Ends the child: one that ended by itself gets a moment to exit; any other is
// stopped (SIGTERM, SIGKILL after 2 s) and reaped before the output goes.
void CThreadTranscoder::FinishChild(bool ended) {
  std::lock_guard<std::mutex> guard(m_childLock);
  // A suspended child could not act on SIGTERM. The redirector is called directly because this
  // class's own Resume would lock m_childLock a second time.
  if (m_suspended) m_redirector.Resume();
  // At most 2000 / 10 = 200 rounds of 10 ms, and none for a job that did not end by itself.
  for (int i = 0; ended && i < kStopGraceMs / 10 && m_redirector.ChildPid() > 0 && !m_redirector.ChildEnded(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  m_redirector.Terminate(kStopGraceMs);
  m_redirector.Close();
}

void CThreadTranscoder::RemoveOutput(const std::string& path, bool success) {
  const int stopped = m_stop ? 1 : 0;
  LOG_TRANSCODER(LOG_INFO, "Deleting transcoded file (%d:%d): %s", stopped, success ? 1 : 0, path.c_str());
  // A failed job loses its choice; the scheduler calls KeepChoice before it stops one, which skips
  // this.
  if (m_forgetChoice) {
    CDB* db = CDB::GetDB(m_server);
    if (db && db->IsOpen()) db->DeleteForcedFile(m_choice);
  }
  if (path.empty()) return;
  // A file that is already gone counts as deleted. Otherwise there are up to 21 tries with 20
  // pauses of 50 ms, about one second, before giving up.
  for (int retry = 0; unlink(path.c_str()) != 0 && errno != ENOENT; ++retry) {
    if (retry >= kDeleteRetries) {
      LOG_TRANSCODER(LOG_SEVERE, "Unable to delete transcoded file (%d:%d): %s", stopped, success ? 1 : 0, path.c_str());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kDeletePauseMs));
    LOG_TRANSCODER(LOG_INFO, "Deleting transcoded file (%d:%d): %s", stopped, success ? 1 : 0, path.c_str());
  }
}
