/*
 * Passes the event index on unchanged, sparing callers the CThreadWatchMutex header.
 */
#include "core/scan/ScanSignal.h"

#include "core/scan/ThreadWatchMutex.h"

namespace vxm {

void RaiseChangeEvent(int index) { CThreadWatchMutex::TriggerMutex(index); }

}  // namespace vxm
