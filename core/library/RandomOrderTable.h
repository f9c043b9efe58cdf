#pragma once
// The process-wide random-order table: a dynamic folder's ID to the
// multiplier of its "Random" sort, with the time of each folder's last draw.
// Any thread may call; one mutex guards both maps.
#include <cstdint>

class CRandomOrderTable {
public:
  // Time between two draws for one folder in the server's browsing.
  static constexpr int64_t kRedrawPeriodMs = 20000;

  // The folder's multiplier; 1 when it has none.
  static int64_t GetMultiplier(int64_t folderId);
  static void SetMultiplier(int64_t folderId, int64_t multiplier);
  // Draws a new pseudo-random multiplier (1 .. 100342) for the folder and
  // returns it (the manager's item list, on every showing).
  static int64_t Draw(int64_t folderId);
  // Draws only when more than kRedrawPeriodMs have passed since the folder's
  // last draw; a folder seen for the first time starts its period at `nowMs`
  // (a steady clock in ms). True when a new multiplier was drawn: the caller
  // then marks the folder as changed for the clients.
  static bool DrawIfDue(int64_t folderId, int64_t nowMs);

  // For tests: forgets every multiplier and draw time.
  static void ResetForTest();
};
