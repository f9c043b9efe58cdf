#pragma once
// What the folder tree asks of the item list after a folder's parental
// rating changed in its properties: whether to give the rating to everything
// below the folder, and doing so. The item list implements it. GUI thread.
#include <cstdint>

class IParentalRecursion {
public:
  virtual ~IParentalRecursion() = default;
  // The recursive-rating question; true when the user chose to apply it.
  virtual bool AskApplyParentalRecursively() = 0;
  // Gives every file below the folder the level and refills the list.
  virtual void ApplyParentalRecursively(int64_t folderId, int level) = 0;
};
