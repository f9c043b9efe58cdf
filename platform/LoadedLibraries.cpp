#include "platform/LoadedLibraries.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>

namespace vxm {

namespace {

struct SObject {
  std::string name;  // as loaded; empty for the program
  std::string soname;
  std::vector<std::string> needed;
};

// The string table's address: the loader relocates it in place for most
// objects, not for those whose dynamic section is read-only.
const char* StringTable(const dl_phdr_info& info, ElfW(Addr) value) {
  return reinterpret_cast<const char*>(value < info.dlpi_addr ? info.dlpi_addr + value : value);
}

void ReadDynamic(const dl_phdr_info& info, SObject& object) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    if (info.dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
    const auto* dyn = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
    const char* strings = nullptr;
    std::vector<ElfW(Xword)> needed;
    ElfW(Xword) soname = 0;
    bool named = false;
    for (; dyn->d_tag != DT_NULL; ++dyn) {
      if (dyn->d_tag == DT_STRTAB) strings = StringTable(info, dyn->d_un.d_ptr);
      if (dyn->d_tag == DT_NEEDED) needed.push_back(dyn->d_un.d_val);
      if (dyn->d_tag == DT_SONAME) {
        soname = dyn->d_un.d_val;
        named = true;
      }
    }
    if (!strings) return;
    for (ElfW(Xword) offset : needed) object.needed.emplace_back(strings + offset);
    if (named) object.soname = strings + soname;
    return;
  }
}

std::vector<SObject> LoadedObjects() {
  std::vector<SObject> objects;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& list = *static_cast<std::vector<SObject>*>(data);
        SObject& object = list.emplace_back();
        object.name = info->dlpi_name ? info->dlpi_name : "";
        ReadDynamic(*info, object);
        return 0;
      },
      &objects);
  return objects;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
long long DropReadOnlySegments(const dl_phdr_info& info, uintptr_t page) {
  if (HasTextRelocations(info)) return 0;
  long long bytes = 0;
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info.dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
    const uintptr_t start = (info.dlpi_addr + segment.p_vaddr + page - 1) & ~(page - 1);
    const uintptr_t end = (info.dlpi_addr + segment.p_vaddr + segment.p_memsz) & ~(page - 1);
    if (end > start && madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0)
      bytes += static_cast<long long>(end - start);
  }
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

std::set<std::string> LibrariesOnlyNeededBy(const std::vector<const void*>& roots) {
  const std::vector<SObject> objects = LoadedObjects();
  std::map<std::string, size_t> bySoname;  // a needed name, the object it names
  for (size_t i = 0; i < objects.size(); ++i) {
    bySoname.emplace(objects[i].soname.empty() ? BaseName(objects[i].name) : objects[i].soname, i);
  }
  std::set<size_t> rootSet;
  for (const void* root : roots) {
    Dl_info where{};
    if (!root || dladdr(root, &where) == 0 || !where.dli_fname) continue;
    for (size_t i = 0; i < objects.size(); ++i)
      if (!objects[i].name.empty() && objects[i].name == where.dli_fname) rootSet.insert(i);
  }
  // What the roots pull in...
  std::set<size_t> only = rootSet;
  for (std::vector<size_t> next(rootSet.begin(), rootSet.end()); !next.empty();) {
    const size_t at = next.back();
    next.pop_back();
    for (const std::string& name : objects[at].needed) {
      const auto it = bySoname.find(name);
      if (it != bySoname.end() && only.insert(it->second).second) next.push_back(it->second);
    }
  }
  // ... less what any other object needs, and what that needs in turn.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < objects.size(); ++i) {
      if (only.count(i)) continue;
      for (const std::string& name : objects[i].needed) {
        const auto it = bySoname.find(name);
        if (it != bySoname.end() && !rootSet.count(it->second) && only.erase(it->second) > 0) changed = true;
      }
    }
  }
  std::set<std::string> files;
  for (size_t i : only) {
    if (objects[i].name.empty()) continue;
    std::unique_ptr<char, decltype(&free)> real(realpath(objects[i].name.c_str(), nullptr), &free);
    if (real) files.insert(real.get());
  }
  return files;
}

}  // namespace vxm
