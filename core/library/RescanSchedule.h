#pragma once
// When a disk folder or playlist is due for its scheduled rescan. Update
// types: 0 never, 1 every `frequency` minutes, 2 hours, 3 days, 4 watched live.
#include <cstdint>

class CRescanSchedule {
public:
  static constexpr int32_t kNever = 0;
  static constexpr int32_t kMinutes = 1;
  static constexpr int32_t kHours = 2;
  static constexpr int32_t kDays = 3;
  static constexpr int32_t kLive = 4;

  // True when the folder last scanned at `last` is due at `now` (both local
  // OLE dates): whole minutes since then at least `frequency`, whole hours or
  // days more than `frequency`; the span is rounded to the second first.
  static bool IsDue(int32_t updateType, int32_t frequency, double last, double now);
  // True for the types 1 to 3.
  static bool IsScheduled(int32_t updateType) { return updateType >= kMinutes && updateType <= kDays; }
};
