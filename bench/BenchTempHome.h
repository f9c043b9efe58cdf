#pragma once
// XDG_DATA_HOME and XDG_RUNTIME_DIR of a benchmark in a private temporary
// folder, removed at the end unless VXM_BENCH_KEEP is set.
#include <ftw.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class CTempHome {
public:
  CTempHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vxmbench-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    m_root = pattern + "/";
    setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
  }
  ~CTempHome() {
    if (m_root.empty()) return;
    if (std::getenv("VXM_BENCH_KEEP")) {
      std::printf("kept in %s\n", m_root.c_str());
      return;
    }
    nftw(m_root.c_str(), [](const char* path, const struct stat*, int, FTW*) { return std::remove(path); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
  CTempHome(const CTempHome&) = delete;
  CTempHome& operator=(const CTempHome&) = delete;
  bool Ok() const { return !m_root.empty(); }
  // The folder, with a trailing '/'.
  const std::string& Root() const { return m_root; }

private:
  std::string m_root;
};
