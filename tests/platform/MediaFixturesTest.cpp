#include "support/MediaFixtures.h"

#include "support/TestEnv.h"

namespace {

using MediaFixtures = CTestEnv;

TEST_F(MediaFixtures, MakeSmallFiles) {
  if (!vxmtest::HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg is missing";
  struct Case {
    std::string (*make)(const std::string&, const std::string&);
    const char* name;
    std::string magic;
    size_t offset;
  };
  const Case cases[] = {
      {vxmtest::MakeMp3, "tone.mp3", "ID3", 0},
      {vxmtest::MakeMp4, "clip.mp4", "ftyp", 4},
      {vxmtest::MakeJpeg, "picture.jpg", "\xFF\xD8\xFF", 0},
      {vxmtest::MakePng, "picture.png", "\x89PNG", 0},
  };
  for (const Case& c : cases) {
    const std::string path = c.make(Root(), c.name);
    ASSERT_EQ(path, Root() + c.name);
    EXPECT_EQ(vxmtest::ReadFile(path).substr(c.offset, c.magic.size()), c.magic) << c.name;
  }
  EXPECT_NE(vxmtest::ReadFile(Root() + "tone.mp3").find(vxmtest::kMp3Artist), std::string::npos);
}

}  // namespace
