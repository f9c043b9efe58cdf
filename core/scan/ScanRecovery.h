#pragma once
// What a killed or stopped run of a program left unfinished of its new files
// (CUnfinishedWork) goes back into the queues at the program's next start,
// before its scanning threads run: a file whose processing or dynamic-folder
// row is missing from the helper database is queued again; a file whose
// processing the start-up clean-up failed (its row was left running) gets one
// more start, and fails for good when it is interrupted again.
class CScanRecovery {
public:
  // With the calling thread's connections of the program (`server`).
  static void RequeueUnfinishedFiles(bool server);
};
