#pragma once
// The periods of folder watching; tests shorten them.
struct SWatchTimings {
  int firstLiveMs = 5000;      // start to the first live pass
  int periodMs = 60000;        // between two periodic passes
  int settleMinMs = 1500;      // a change waits this long at least before its walk
  int settleSpanMs = 2000;     // ... plus a random part below this
  int retryFirstMs = 1000;     // a folder that cannot be watched is tried again, doubling up to:
  int retryMaxMs = 60000;
  int fallbackMs = 300000;     // walk period of a live folder without enough watches
};
