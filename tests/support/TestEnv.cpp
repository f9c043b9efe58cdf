/*
 * Gives each test its own folder tree through three environment variables, and offers file,
 * command and memory helpers. SetUp saves the variables, makes the folder and redirects them;
 * TearDown puts them back before it removes the tree.
 */
#include "support/TestEnv.h"

#include <ftw.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr const char* kVariables[3] = {"XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};
constexpr const char* kFolders[3] = {"data/", "run/", "tmp/"};

// Returning 0 lets the walk go on when one entry can't be removed.
int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  std::remove(path);
  return 0;
}

}  // namespace

void CTestEnv::SetUp() {
  for (int i = 0; i < 3; ++i) {  // saved first: TearDown restores them whatever fails
    const char* old = std::getenv(kVariables[i]);
    m_had[i] = old != nullptr;
    m_saved[i] = old ? old : "";
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/vxmtest-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp writes the final name over the X's, so it needs a writable, terminated buffer.
  buffer.push_back('\0');
  ASSERT_NE(mkdtemp(buffer.data()), nullptr) << pattern;
  m_root = std::string(buffer.data()) + "/";
  for (int i = 0; i < 3; ++i) {
    const std::string value = m_root + kFolders[i];
    ASSERT_EQ(mkdir(value.c_str(), 0700), 0) << value;
    setenv(kVariables[i], value.c_str(), 1);
  }
}

void CTestEnv::TearDown() {
  for (int i = 0; i < 3; ++i) {
    if (m_had[i])
      setenv(kVariables[i], m_saved[i].c_str(), 1);
    else
      unsetenv(kVariables[i]);
  }
  // m_root stays empty when mkdtemp failed, and then there is nothing to remove.
  if (!m_root.empty())
    vxmtest::RemoveTree(m_root);
}

namespace vxmtest {

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the state is tested, so that a failed flush counts as a failed write.
  out.close();
  return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void RemoveTree(const std::string& path) {
  // FTW_DEPTH visits a folder after its contents, since remove only takes an empty one.
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

long PeakGrowthKb(const std::function<void()>& work) {
  // The temporary stream is closed at the end of this statement, so the reset takes effect before
  // work runs and VmHWM then covers only what follows.
  std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak count
  const long before = StatusKb("VmRSS");
  work();
  return StatusKb("VmHWM") - before;
}

}  // namespace vxmtest
