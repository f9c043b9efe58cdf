#pragma once
// What the file queue needs of a folder walk or playlist read it keeps listed
// (its stop pass and the live watching's questions). The walker adds itself
// to the queue's list when made and removes itself when it ends.
#include <cstdint>

class IFolderWalker {
public:
  virtual ~IFolderWalker() = default;
  // The library folder being walked.
  virtual int64_t WalkedFolderID() const = 0;
  // Asks the walk to run once more over its folder when done.
  virtual void SetRepeat() = 0;
  // Sets the quit flag and resets the finished event, under the walker's own lock.
  virtual void AskToQuit() = 0;
  // Waits up to `ms` for the walker's finished event; true when set.
  virtual bool WaitFinished(int ms) = 0;
};
