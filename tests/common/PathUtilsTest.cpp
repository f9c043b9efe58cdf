#include "common/PathUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(PathUtils, JoinAndSeparators) {
  struct Case {
    const char *folder, *name, *joined;
  };
  const Case cases[] = {
      {"/a/", "b", "/a/b"}, {"/a", "b", "/a/b"},   {"/a/", "/b", "/a/b"},
      {"/", "b", "/b"},     {"", "b", "b"},        {"/a", "", "/a/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vxm::PathJoin(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
  EXPECT_EQ(vxm::WithTrailingSeparator(""), "");
  EXPECT_EQ(vxm::WithTrailingSeparator("/a/"), "/a/");
  EXPECT_EQ(vxm::WithoutTrailingSeparator("/a//"), "/a");
  EXPECT_EQ(vxm::WithoutTrailingSeparator("/"), "/");
}

TEST(PathUtils, Parts) {
  struct Case {
    const char *path, *name, *folder, *ext, *title;
  };
  const Case cases[] = {
      {"/a/b.mp3", "b.mp3", "/a/", "mp3", "b"},
      {"/a/b/", "b", "/a/", "", "b"},
      {"x.tar.GZ", "x.tar.GZ", "", "GZ", "x.tar"},
      {"/a.d/file", "file", "/a.d/", "", "file"},
      {"/a/.profile", ".profile", "/a/", "", ".profile"},
      {"/a/b.", "b.", "/a/", "", "b"},
      {"/b", "b", "/", "", "b"},
      {"/", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(vxm::FileName(c.path), c.name);
    EXPECT_EQ(vxm::FolderOf(c.path), c.folder);
    EXPECT_EQ(vxm::Extension(c.path), c.ext);
    EXPECT_EQ(vxm::FileTitle(c.path), c.title);
  }
}

TEST(PathUtils, ReplaceExtension) {
  EXPECT_EQ(vxm::ReplaceExtension("/a/b.avi", "mp4"), "/a/b.mp4");
  EXPECT_EQ(vxm::ReplaceExtension("/a.d/b", "srt"), "/a.d/b.srt");
  EXPECT_EQ(vxm::ReplaceExtension("/a/.hidden", "x"), "/a/.hidden.x");
  EXPECT_EQ(vxm::ReplaceExtension("/a/b.tar.gz", ""), "/a/b.tar");
}

}  // namespace
