#pragma once
// The C library's heap: how many arenas threads may spread over, and handing
// free heap pages back to the system.
#include <cstddef>

namespace vxm {

// Caps the heap arenas at `arenas`; call before threads start. Each thread
// that allocates otherwise may get an arena of its own, and the short-lived
// scan and request threads leave each one's free pages held.
void LimitHeapArenas(int arenas);

// Fixes the C library's heap thresholds at `bytes`: free memory at the top of
// an arena beyond it goes back to the system when freed, and blocks of that
// size and more are mapped on their own. Its default raises both with each
// large block freed (to megabytes an arena), so that an idle process keeps the
// free tops of its arenas, which trimming does not give back. An arena that
// grows takes no more than it needs (no top pad), so that it keeps no more
// at its top either. Call before threads start.
void FixHeapThresholds(size_t bytes);

// Hands the free pages of every arena back to the system, as after a scan.
void GiveBackFreeHeap();

}  // namespace vxm
