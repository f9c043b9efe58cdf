/*
 * Tunes glibc's malloc for the whole process; with another C library these functions do nothing.
 */
#include "platform/HeapMemory.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vxm {

void LimitHeapArenas(int arenas) {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, arenas);
#else
  (void)arenas;
#endif
}

void FixHeapThresholds(size_t bytes) {
#if defined(__GLIBC__)
  // Setting a threshold by mallopt also stops glibc from adjusting them itself.
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes));
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes));
  mallopt(M_TOP_PAD, 0);
#else
  (void)bytes;
#endif
}

void GiveBackFreeHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace vxm
