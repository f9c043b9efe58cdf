#pragma once
// Runs one program as a child process (fork/exec from an argument vector, never
// a shell) with its standard output and error merged into one pipe, read on a
// reader thread of its own that hands every chunk (UTF-8 bytes as they came) to
// OnOutput. When the pipe ends, the reader hands the end text (kEndMarker ...)
// to OnOutput, at most once per child. The child dies with the thread that
// started it (PR_SET_PDEATHSIG) and leads a process group of its own, which
// Terminate signals as a whole. Suspend/Resume are SIGSTOP/SIGCONT.
//
// Threads: the reader calls OnOutput/OnError while the owner calls the rest;
// handlers guard their own data. A subclass calls Close() first thing in its
// destructor, so the reader never reaches a half-destroyed handler.
#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CRedirector {
public:
  // Windows priority classes, as the transcoding settings store them.
  static constexpr int kPriorityIdle = 0x40;
  static constexpr int kPriorityBelowNormal = 0x4000;
  static constexpr int kPriorityNormal = 0x20;
  static constexpr int kPriorityAboveNormal = 0x8000;
  static constexpr int kPriorityHigh = 0x80;
  static constexpr int kPriorityRealtime = 0x100;
  // What the end text holds; an owner waits for it in the output.
  static constexpr const char* kEndMarker = ">=<VexmiraMedia>=<";
  // The code the end text carries when the pipe ended (the child closed it).
  static constexpr long kBrokenPipeCode = 109;

  CRedirector() = default;
  virtual ~CRedirector();
  CRedirector(const CRedirector&) = delete;
  CRedirector& operator=(const CRedirector&) = delete;

  // Starts argv[0] (a path; no PATH search) with `argv` and the reader. Closes
  // any earlier run first. False after OnError("Redirect console error: %x\r\n")
  // with the errno in hexadecimal (2 for a missing program).
  bool Open(const std::vector<std::string>& argv);
  // Stops and joins the reader (never waits for itself) and closes the pipes.
  // The child keeps running; see Terminate.
  virtual void Close();
  // SIGSTOP: 0 (the previous suspend count); -1 without a child or when suspended already.
  int Suspend();
  // SIGCONT: 1 (the previous suspend count); -1 without a child or when not suspended.
  int Resume();
  // Gives the child (every thread of it) the nice value of the stored class.
  // False with `error` set to the errno when reading or setting failed.
  bool ApplyPriorityClass(int* error = nullptr);
  // Gives the child's main thread the stored class's nice value moved by the stored thread priority.
  bool ApplyThreadPriority(int* error = nullptr);
  // SIGTERM, then SIGKILL after `graceMs`, to the child's process group; the
  // child is reaped before it returns.
  void Terminate(int graceMs = 2000);

  void SetPriorityClass(int priorityClass) { m_priorityClass = priorityClass; }
  void SetThreadPriority(int priority) { m_threadPriority = priority; }
  // The reader's wait on an empty pipe before it checks whether the child ended.
  void SetReaderWait(int ms) { m_readerWaitMs = ms; }
  pid_t ChildPid() const { return m_pid; }
  // True once the child has ended and was reaped; its exit code (128 + signal
  // for a killed child), -1 before.
  bool ChildEnded();
  int ExitCode() const { return m_exitCode.load(); }

  // The argument vector as one line for logs: arguments with blanks or quotes
  // are quoted, inner quotes escaped with a backslash.
  static std::string JoinCommandLine(const std::vector<std::string>& argv);
  // Nice value of a Windows priority class (unknown classes: 0).
  static int NiceOfClass(int priorityClass);

protected:
  // One chunk of output; the end text arrives here too.
  virtual void OnOutput(const std::string&) {}
  virtual void OnError(const std::string&) {}

private:
  bool StartChild(const std::vector<std::string>& argv, int& error);
  void ReadThread();
  // One read from the pipe: >0 bytes handed on, 0 end text sent, -1 nothing there.
  int ReadChunk();
  void ReadRemaining();
  void SendEndText(long code);
  // Waits for the child's end or the stop pipe (reaping the child when it ended).
  void WaitChildOrStop();
  bool WaitReaped(int timeoutMs);
  void SignalGroup(int signal);
  void ClosePipes();
  int ThreadNice() const;

  std::thread m_reader;
  int m_stopPipe[2] = {-1, -1};
  int m_readerWaitMs = 100;
  int m_priorityClass = kPriorityNormal;
  int m_threadPriority = 0;
  int m_inputWrite = -1;
  int m_outputRead = -1;
  pid_t m_pid = 0;
  bool m_suspended = false;
  bool m_endSent = false;
  std::mutex m_reapLock;  // guards reaping m_pid
  bool m_reaped = false;
  std::atomic<int> m_exitCode{-1};
};
