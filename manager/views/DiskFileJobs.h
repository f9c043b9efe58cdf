#pragma once
// Copying and moving library files into a disk folder, as the item list's
// and the file properties' commands do it: on a worker (its own library
// connection) behind a progress dialog that counts the bytes and can cancel;
// a move stores each file's new path (putting the file back when that fails)
// and takes it out of the playlist it was moved from. GUI thread.
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

struct CDiskFileJob {
  int64_t id = 0;
  std::string path;    // where the file is
  std::string target;  // set by Run: where it went (a move that succeeded) or would have gone
  int error = 0;       // 0, ECANCELED when the user stopped it, else the errno
};

class CDiskFileJobs {
public:
  // Each job's file into `folder`: copied (`move` false), or moved (with
  // `onDisk`, also on disk; else only its library path changes). `playlist`
  // above 0 loses the moved files. Returns once the work ended; the first
  // failure other than a cancel is told through the prompt.
  static void Run(QWidget* parent, std::vector<CDiskFileJob>& jobs, const std::string& folder, bool move, bool onDisk,
                  int64_t playlist);
};
