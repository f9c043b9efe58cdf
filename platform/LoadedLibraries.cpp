#include "platform/LoadedLibraries.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>

namespace vxm {

namespace {

// Whether the loader wrote into the code of `info` (text relocations): its
// read-only pages then hold changes the file lacks.
bool HasTextRelocations(const dl_phdr_info& info) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    if (info.dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
    for (const auto* dyn = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
         dyn->d_tag != DT_NULL; ++dyn)
      if (dyn->d_tag == DT_TEXTREL || (dyn->d_tag == DT_FLAGS && (dyn->d_un.d_val & DF_TEXTREL) != 0)) return true;
  }
  return false;
}

// The whole pages of each read-only loadable segment of `info`: a page it
// shares with a written segment is mapped writable and may hold changes.
// The program headers lie in the first segment: all are read before any page
// goes, since one read after it would map the page back with its neighbours
// (the kernel maps up to 64 KB around a fault on a file).
long long DropReadOnlySegments(const dl_phdr_info& info, uintptr_t page) {
  if (HasTextRelocations(info)) return 0;
  struct SRange {
    uintptr_t start, end;
  };
  SRange ranges[16];
  int count = 0;
  for (int i = 0; i < info.dlpi_phnum && count < static_cast<int>(std::size(ranges)); ++i) {
    const ElfW(Phdr)& segment = info.dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
    const uintptr_t start = (info.dlpi_addr + segment.p_vaddr + page - 1) & ~(page - 1);
    const uintptr_t end = (info.dlpi_addr + segment.p_vaddr + segment.p_memsz) & ~(page - 1);
    if (end > start) ranges[count++] = {start, end};
  }
  long long bytes = 0;
  for (int i = 0; i < count; ++i)
    if (madvise(reinterpret_cast<void*>(ranges[i].start), ranges[i].end - ranges[i].start, MADV_DONTNEED) == 0)
      bytes += static_cast<long long>(ranges[i].end - ranges[i].start);
  return bytes;
}

}  // namespace

long long DropReadOnlyLibraryPages() {
  struct SDrop {
    uintptr_t page;
    long long bytes = 0;
    bool first = true;  // the program, which has no name
  } drop{static_cast<uintptr_t>(sysconf(_SC_PAGESIZE))};
  // The loader's lock is held while this runs: no object is unmapped meanwhile.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& state = *static_cast<SDrop*>(data);
        const bool program = state.first;
        state.first = false;
        // The kernel's own objects (the vDSO) have no file behind them.
        if (program || (info->dlpi_name && info->dlpi_name[0] == '/')) state.bytes += DropReadOnlySegments(*info, state.page);
        return 0;
      },
      &drop);
  return drop.bytes;
}

}  // namespace vxm
