#include "platform/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "support/TestEnv.h"

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Sets or clears one environment variable for a scope.
class CEnvGuard {
public:
  CEnvGuard(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name))
      m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~CEnvGuard() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }

private:
  const char* m_name;
  std::optional<std::string> m_old;
};

using Folders = CTestEnv;

TEST_F(Folders, DataFolderBelowXdgDataHome) {
  EXPECT_EQ(vxm::DataRootFolder(), DataHome());
  const std::string folder = DataHome() + "VexmiraMedia/";
  EXPECT_EQ(vxm::DataFolder(false), folder);
  EXPECT_EQ(ModeOf(folder), 0u);
  EXPECT_EQ(vxm::DataFolder(), folder);
  EXPECT_EQ(ModeOf(folder), S_IFDIR | 0700);
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(vxm::DataFolder(), folder);
  EXPECT_EQ(ModeOf(folder), S_IFDIR | 0700);
}

TEST_F(Folders, DataFolderFallsBackToHome) {
  const std::string home = Root() + "home";
  CEnvGuard home_guard("HOME", home.c_str());
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/path"}) {
    CEnvGuard xdg_guard("XDG_DATA_HOME", xdg);
    EXPECT_EQ(vxm::DataRootFolder(), home + "/.local/share/");
  }
  CEnvGuard xdg_guard("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(vxm::DataFolder(), home + "/.local/share/VexmiraMedia/");
  EXPECT_EQ(ModeOf(home + "/.local"), S_IFDIR | 0700);
}

TEST_F(Folders, RuntimeFolderMustBePrivate) {
  const std::string run = Root() + "run/";
  EXPECT_EQ(vxm::RuntimeFolder(), run);
  chmod(run.c_str(), 0750);
  EXPECT_EQ(vxm::RuntimeFolder(), "");
  chmod(run.c_str(), 0700);

  const std::string link = Root() + "link";
  ASSERT_EQ(symlink(run.c_str(), link.c_str()), 0);
  CEnvGuard link_guard("XDG_RUNTIME_DIR", link.c_str());
  EXPECT_EQ(vxm::RuntimeFolder(), "");

  const std::string missing = Root() + "new/run";
  CEnvGuard missing_guard("XDG_RUNTIME_DIR", missing.c_str());
  EXPECT_EQ(vxm::RuntimeFolder(), missing + "/");
  EXPECT_EQ(ModeOf(missing), S_IFDIR | 0700);

  CEnvGuard unset_guard("XDG_RUNTIME_DIR", nullptr);
  const std::string fallback = "/tmp/vexmira-" + std::to_string(geteuid()) + "/";
  EXPECT_EQ(vxm::RuntimeFolder(), fallback);
  EXPECT_EQ(ModeOf(fallback), S_IFDIR | 0700);
}

TEST_F(Folders, SystemTempFolder) {
  EXPECT_EQ(vxm::SystemTempFolder(), Root() + "tmp/");
  CEnvGuard plain("TMPDIR", "/var/tmp");
  EXPECT_EQ(vxm::SystemTempFolder(), "/var/tmp/");
  CEnvGuard unset("TMPDIR", nullptr);
  EXPECT_EQ(vxm::SystemTempFolder(), "/tmp/");
}

TEST_F(Folders, ProgramFolderHoldsTheTestProgram) {
  const std::string folder = vxm::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(access((folder + "test_platform").c_str(), X_OK), 0) << folder;
}

TEST_F(Folders, MakeFolders) {
  EXPECT_TRUE(vxm::MakeFolders(Root() + "a/b/c/"));
  EXPECT_TRUE(vxm::MakeFolders(Root() + "a/b/d"));
  EXPECT_EQ(ModeOf(Root() + "a/b/d"), S_IFDIR | 0700);
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "file", "x"));
  EXPECT_FALSE(vxm::MakeFolders(Root() + "file/sub/"));
  EXPECT_FALSE(vxm::MakeFolders(Root() + "file"));
  EXPECT_FALSE(vxm::MakeFolders(""));
}

}  // namespace
