#include "kit/Uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// 8-4-4-4-12 lower-case hexadecimal digits.
bool HasShape(const std::string& id) {
  if (id.size() != 36)
    return false;
  for (size_t i = 0; i < id.size(); ++i) {
    bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    char c = id[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (hyphen ? c != '-' : !hex)
      return false;
  }
  return true;
}

}  // namespace

TEST(Uuid, HasTheDesignedShape) {
  for (int i = 0; i < 20; ++i) {
    std::string id = CUuid::Generate();
    EXPECT_TRUE(HasShape(id)) << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
  }
}

TEST(Uuid, IdentitiesDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i)
    seen.insert(CUuid::Generate());
  EXPECT_EQ(seen.size(), 1000u);
}
