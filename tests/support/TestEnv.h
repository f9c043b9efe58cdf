#pragma once
// Test fixture: XDG_DATA_HOME, XDG_RUNTIME_DIR and TMPDIR point at Root() + "data/",
// "run/" and "tmp/" (each 0700) of a fresh folder per test; the old values come
// back and the folder is removed afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>

class CTestEnv : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // The test's folder, with a trailing '/'.
  const std::string& Root() const { return m_root; }
  // Root() + "data/" (XDG_DATA_HOME).
  std::string DataHome() const { return m_root + "data/"; }

private:
  std::string m_root;
  std::string m_saved[3];
  bool m_had[3] = {false, false, false};
};

namespace vxmtest {
// Writes `text` into `path`; true on success.
bool WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
// Removes a folder tree (no symbolic links followed).
void RemoveTree(const std::string& path);
// What a shell command writes to its standard output.
std::string CommandOutput(const std::string& command);
// The kB value of `field` in /proc/self/status; -1 when it is missing.
long StatusKb(const std::string& field);
// How far the process's resident memory rose above what it was while `work` ran, in kB.
long PeakGrowthKb(const std::function<void()>& work);
}  // namespace vxmtest
