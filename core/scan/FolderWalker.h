#pragma once
// What the file queue needs of a folder walk or playlist read it keeps listed
// (its stop pass and the live watching's questions). The walker adds itself
// to the queue's list when made and removes itself when it ends; once removed
// it no longer touches the queue.
#include <cstdint>

class IFolderWalker {
public:
  virtual ~IFolderWalker() = default;
  // The library folder being walked.
  virtual int64_t WalkedFolderID() const = 0;
  // Asks the walk to run once more over its folder when done.
  virtual void SetRepeat() = 0;
  // Sets the quit flag under the walker's own lock; the walker leaves at its
  // next entry and removes itself from the queue's list.
  virtual void AskToQuit() = 0;
};
