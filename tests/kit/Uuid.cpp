#include "kit/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

TEST(Uuid, HasTheDesignedShape) {
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  for (int i = 0; i < 20; ++i)
    EXPECT_TRUE(std::regex_match(CUuid::Generate(), shape));
}

TEST(Uuid, IdentitiesDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i)
    seen.insert(CUuid::Generate());
  EXPECT_EQ(seen.size(), 1000u);
}
