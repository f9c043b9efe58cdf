// The folder-picture search: one folder per step, where the step's picture
// ("A") must win over the later candidates ("B").
#include <gtest/gtest.h>

#include <filesystem>

#include "core/info/ImageHelper.h"
#include "library/LibraryFixture.h"
#include "platform/TempFolder.h"
#include "support/MediaFixtures.h"

namespace {

namespace fs = std::filesystem;

std::string Entry(const std::string& name, const std::string& data) {
  auto le = [](uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
  };
  return "PK\x03\x04" + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(0, 4) + le(static_cast<uint32_t>(data.size()), 4) +
         le(static_cast<uint32_t>(data.size()), 4) + le(static_cast<uint32_t>(name.size()), 2) + le(0, 2) + name + data;
}

class FolderArtwork : public CLibraryFixture {
protected:
  void SetUp() override {
    CLibraryFixture::SetUp();
    m_a = vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=40x30", "-frames:v", "1"}, Root(), "a.jpg");
    m_b = vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "color=c=blue:s=30x40", "-frames:v", "1"}, Root(), "b.jpg");
  }
  std::string Thumbnail(const std::string& folder) {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
    if (!m_db->FindFolderThumbnail(folder, data, size)) return "<none>";
    return std::string(reinterpret_cast<const char*>(data.get()), size);
  }
  std::string ThumbnailOf(const std::string& picture) {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
    EXPECT_TRUE(m_db->Image()->GetFileThumbnail(picture, CImageHelper::ThumbnailSize(), data, size,
                                                CImageHelper::kFormatJpeg, CImageHelper::kThumbnailFlags));
    return std::string(reinterpret_cast<const char*>(data.get()), size);
  }
  std::string m_a, m_b;
};

TEST_F(FolderArtwork, TheFirstStepThatMatchesWins) {
  if (m_a.empty() || m_b.empty()) GTEST_SKIP() << "ffmpeg missing";
  const std::string bytesA = vxmtest::ReadFile(m_a);
  const std::string bytesB = vxmtest::ReadFile(m_b);
  // Files of each folder: "A"/"B" copy that picture, anything else is the text given.
  const struct {
    std::vector<std::pair<std::string, std::string>> files;
    bool found;
  } cases[] = {
      {{{"MyMovies.xml", "<Title><Covers><Front>cover.jpg</Front></Covers></Title>"}, {"cover.jpg", "A"}, {"folder.jpg", "B"}}, true},
      {{{"movie.nfo", "<movie><thumb>B</thumb></movie>"}, {"series.xml", "<Data><Series><banner>s.jpg</banner><poster>p.jpg</poster></Series></Data>"},
        {"s.jpg", "A"}, {"p.jpg", "B"}, {"folder.jpg", "B"}}, true},
      {{{"Metadata/x.xml", "<Data><Item><Filename>../m.jpg</Filename></Item></Data>"}, {"m.jpg", "A"}, {"y.xml", "<Data><Item><Poster>b.jpg</Poster></Item></Data>"}, {"b.jpg", "B"}}, true},
      {{{"y.xml", "<Data><Item><Poster></Poster><Banner>b.jpg</Banner></Item><Item><Fanart>p.jpg</Fanart></Item></Data>"}, {"p.jpg", "A"}, {"FOLDER.JPG", "B"}}, true},
      {{{"FOLDER.JPG", "A"}, {"folder.png", "B"}, {"movie.tbn", "B"}}, true},
      {{{"folder.png", "A"}, {"movie.tbn", "B"}, {"albumart_large.jpg", "B"}}, true},
      {{{"movie.tbn", "A"}, {"albumart_large.jpg", "B"}}, true},
      {{{"AlbumArt_small.jpg", "B"}, {"albumart_large.jpg", "A"}, {"front.jpg", "B"}}, true},
      {{{"albumart_small.jpg", "A"}, {"front.jpg", "B"}}, true},
      {{{"front.jpg", "A"}, {"x.tbn", "B"}}, true},
      {{{"x.tbn", "A"}, {"y.tgmd", "B"}}, true},
      {{{"y.tgmd", "A"}}, true},
      {{{"AlbumArt_LARGE.jpg", "A"}}, false},
      {{{"mymovies.xml", "<Title><Covers><Front>missing.jpg</Front></Covers></Title>"}, {"folder.jpg", "B"}}, false},
      {{}, false},
  };
  const std::string thumbA = ThumbnailOf(m_a), thumbB = ThumbnailOf(m_b);
  auto label = [&](const std::string& thumb) {
    return thumb == thumbA ? "A" : thumb == thumbB ? "B" : thumb == "<none>" ? "none" : "other";
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = Root() + "case" + std::to_string(++n) + "/";
    fs::create_directories(folder);
    for (const auto& [name, content] : c.files) {
      fs::create_directories(fs::path(folder + name).parent_path());
      const std::string& picture = content == "A" ? bytesA : bytesB;
      const bool isPicture = content == "A" || content == "B";
      const bool container = name.ends_with(".tgmd");
      ASSERT_TRUE(vxmtest::WriteFile(folder + name, container ? Entry("COVER", picture) : isPicture ? picture : content));
    }
    EXPECT_STREQ(label(Thumbnail(folder)), c.found ? "A" : "none") << "case " << n;
  }
  EXPECT_TRUE(Logged("Unable to get thumbnail from file: " + Root() + "case14/missing.jpg", LOG_SEVERE));
  EXPECT_TRUE(fs::is_empty(vxm::ProcessTempFolder()));
}

TEST_F(FolderArtwork, SideFilesOutsideTheSizeLimitsAreNotRead) {
  const std::string folder = Root();
  ASSERT_TRUE(vxmtest::WriteFile(folder + "tiny.xml", "<a>"));
  EXPECT_EQ(CDBFuncs::GetFolderArtworkFromExternalFile(folder + "tiny.xml", 4), "");
  const std::string item = "<Data><Item><Poster>p.jpg</Poster></Item></Data>";
  ASSERT_TRUE(vxmtest::WriteFile(folder + "big.xml", "\xEF\xBB\xBF" + item + std::string(511999 - 3 - item.size(), ' ')));
  EXPECT_EQ(CDBFuncs::GetFolderArtworkFromExternalFile(folder + "big.xml", 4), folder + "p.jpg");
  ASSERT_TRUE(vxmtest::WriteFile(folder + "big.xml", item + std::string(512000 - item.size(), ' ')));
  EXPECT_EQ(CDBFuncs::GetFolderArtworkFromExternalFile(folder + "big.xml", 4), "");
  ASSERT_TRUE(vxmtest::WriteFile(folder + "bad.xml", "<Data><Item><Poster>"));
  EXPECT_EQ(CDBFuncs::GetFolderArtworkFromExternalFile(folder + "bad.xml", 4), "");
  EXPECT_TRUE(Logged("Unable to parse XML file (-20011): " + folder + "bad.xml", LOG_SEVERE));
}

}  // namespace
