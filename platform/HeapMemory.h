#pragma once
// The C library's heap: how many arenas threads may spread over, and handing
// free heap pages back to the system.

namespace vxm {

// Caps the heap arenas at `arenas`; call before threads start. Each thread
// that allocates otherwise may get an arena of its own, and the short-lived
// scan and request threads leave each one's free pages held.
void LimitHeapArenas(int arenas);

// Hands the free pages of every arena back to the system, as after a scan.
void GiveBackFreeHeap();

}  // namespace vxm
