// Thumbnails: the stored hash (64-bit FNV-1a), reading pictures back,
// assigning them to files and folders, deleting them.
#include <cstring>

#include "MaintenanceFixture.h"
#include "core/library/ThumbnailHash.h"

namespace {

class ThumbnailStore : public CMaintenanceTest {};

const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// Published FNV-1a 64-bit test vectors.
TEST(ThumbnailHash, PublishedVectors) {
  struct {
    const char* text;
    uint64_t hash;
  } const kVectors[] = {
      {"", 0xcbf29ce484222325ULL},     {"a", 0xaf63dc4c8601ec8cULL},    {"b", 0xaf63df4c8601f1a5ULL},
      {"foo", 0xdcb27518fed9d577ULL},  {"foobar", 0x85944171f73967e8ULL},
  };
  for (const auto& v : kVectors) EXPECT_EQ(vxm::Fnv1a64(Bytes(v.text), std::strlen(v.text)), v.hash) << v.text;
  static_assert(vxm::Fnv1a64(nullptr, 0) == vxm::kFnv1aOffsetBasis);
  EXPECT_EQ(vxm::ThumbnailHash(nullptr, 7), static_cast<int64_t>(0xcbf29ce484222325ULL));
}

TEST_F(ThumbnailStore, StoredWithHashAndOriginAndReadBack) {
  const uint8_t picture[] = {0xff, 0xd8, 0x00, 0x01, 0xff, 0xd9};
  const int64_t id = Db().AddThumbnail(picture, sizeof(picture), 3);
  ASSERT_GT(id, 0);
  EXPECT_EQ(Text("SELECT Hash FROM Thumbnails WHERE ID=" + N(id)),
            N(static_cast<int64_t>(vxm::Fnv1a64(picture, sizeof(picture)))));
  EXPECT_EQ(Number("SELECT Origin FROM Thumbnails WHERE ID=" + N(id)), 3);
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  ASSERT_TRUE(CDBFuncs::GetThumbnailImage(&Db(), id, data, size));
  ASSERT_EQ(size, sizeof(picture));
  EXPECT_EQ(std::memcmp(data.get(), picture, size), 0);
  std::unique_ptr<uint8_t[]> own;
  uint32_t ownSize = 0;
  ASSERT_TRUE(Db().GetThumbnailImage(id, own, ownSize));
  ASSERT_EQ(ownSize, sizeof(picture));
  EXPECT_EQ(std::memcmp(own.get(), picture, ownSize), 0);

  // "foobar" hashes above 2^63: stored as the signed number with the same bits.
  const int64_t high = Db().AddThumbnail(Bytes("foobar"), 6, 0);
  EXPECT_EQ(Text("SELECT Hash FROM Thumbnails WHERE ID=" + N(high)), std::to_string(static_cast<int64_t>(0x85944171f73967e8ULL)));
}

TEST_F(ThumbnailStore, MissingOrEmptyPictureIsRefused) {
  std::unique_ptr<uint8_t[]> data(new uint8_t[4]);
  uint32_t size = 4;
  EXPECT_FALSE(CDBFuncs::GetThumbnailImage(&Db(), 999, data, size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(Logged("Thumbnail ID 999 not found!", LOG_SEVERE));

  const int64_t empty = Db().AddThumbnail(nullptr, 0, 0);
  ASSERT_GT(empty, 0);
  EXPECT_EQ(Text("SELECT typeof(Data) FROM Thumbnails WHERE ID=" + N(empty)), "null");
  EXPECT_EQ(Text("SELECT Hash FROM Thumbnails WHERE ID=" + N(empty)), N(static_cast<int64_t>(vxm::kFnv1aOffsetBasis)));
  EXPECT_FALSE(CDBFuncs::GetThumbnailImage(&Db(), empty, data, size));
  EXPECT_TRUE(Logged("Empty size for thumbnail!", LOG_SEVERE));
  data.reset(new uint8_t[4]);
  size = 4;
  EXPECT_FALSE(Db().GetThumbnailImage(998, data, size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(Logged("Thumbnail ID 998 not found!", LOG_SEVERE));
}

TEST_F(ThumbnailStore, AssignedByItemType) {
  const int64_t file = AddFile(Row(11, "Film"));
  const int64_t folder = AddFolder(32, 4, "Films", 1, "/films/");
  struct {
    int type;
    const char* table;
    int64_t item;
  } const kCases[] = {
      {1, "Folders", folder},  {30, "Folders", folder}, {31, "Folders", folder}, {32, "Folders", folder},
      {33, "Folders", folder}, {34, "Folders", folder}, {2, "Files", file},      {10, "Files", file},
      {11, "Files", file},     {12, "Files", file},     {13, "Files", file},     {14, "Files", file},
      {15, "Files", file},     {40, "Files", file},     {41, "Files", file},     {42, "Files", file},
  };
  int64_t thumbnail = 100;
  for (const auto& c : kCases) {
    Db().SetItemThumbnail(c.item, c.type, ++thumbnail);
    EXPECT_EQ(Number(std::string("SELECT ThumbnailID FROM ") + c.table + " WHERE ID=" + N(c.item)), thumbnail)
        << c.type;
  }
  Db().SetItemThumbnail(file, 20, 7);
  EXPECT_TRUE(Logged("Unknown type: 20", LOG_SEVERE));
  EXPECT_EQ(Number("SELECT ThumbnailID FROM Files WHERE ID=" + N(file)), thumbnail);
  EXPECT_NE(Number("SELECT ThumbnailID FROM Folders WHERE ID=" + N(folder)), 7);
}

TEST_F(ThumbnailStore, Deleted) {
  const int64_t id = Db().AddThumbnail(Bytes("x"), 1, 0);
  Db().DeleteThumbnail(id);
  EXPECT_EQ(Number("SELECT count(*) FROM Thumbnails"), 0);
}

}  // namespace
