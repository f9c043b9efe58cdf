#pragma once
// Golden texts beside this source file (golden/<name>). VXM_UPDATE_GOLDEN=1
// writes the current text instead of comparing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/TestEnv.h"

namespace servertest {

inline std::string GoldenPath(const std::string& name) {
  std::string source = __FILE__;
  if (!source.empty() && source[0] != '/') {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    source = dir.substr(0, dir.rfind('/') + 1) + source;
  }
  return source.substr(0, source.rfind('/') + 1) + "golden/" + name;
}

inline void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = GoldenPath(name);
  if (const char* update = std::getenv("VXM_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    ASSERT_TRUE(vxmtest::WriteFile(path, text)) << path;
    return;
  }
  EXPECT_EQ(text, vxmtest::ReadFile(path)) << "golden " << path;
}

// Exit status of `xmllint --noout` on `text` (0: well-formed, namespaces included).
inline int XmlLint(const std::string& text, const std::string& folder) {
  const std::string path = folder + "lint.xml";
  if (!vxmtest::WriteFile(path, text))
    return -1;
  const int status = std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace servertest
