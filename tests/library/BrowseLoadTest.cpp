// Loading one file with its streams and metadata, single streams, and folders
// with their rules and child counts.
#include "library/LibraryFixture.h"

#include "core/library/ItemTypes.h"

namespace {

class BrowseLoadTest : public CLibraryFixture {};

TEST_F(BrowseLoadTest, FileWithStreamsAndMetadata) {
  const int64_t id = AddFile(vxm::kTypeVideo, "Film", 0, 0, "/media/Films/Film.MKV");
  AddStream(id, 11, "h264");
  AddStream(id, 12, "mjpeg");
  AddStream(id, 10, "aac");
  AddStream(id, 14, "subrip");
  AddStream(id, 13, "bogus");
  const int64_t genre = AddMetadata(id, kMetadataGenre, "Drama");
  AddMetadata(id, kMetadataArtist, "A");
  AddMetadata(id, kMetadataAlbumArtist, "AA");
  AddMetadata(id, kMetadataCreator, "C");
  AddMetadata(id, kMetadataStudio, "S");
  const int64_t album = AddMetadata(id, kMetadataAlbum, "Album");
  AddMetadata(id, kMetadataFileType, "mkv");
  AddMetadata(id, kMetadataContainer, "matroska");
  AddMetadata(id, 8, "kind 8");

  std::unique_ptr<CDBItemFile> file;
  ASSERT_TRUE(m_db->GetItemFile(id, file));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Title, "Film");
  ASSERT_EQ(file->VideoStreams.size(), 2u);
  EXPECT_EQ(file->VideoStreams[1]->Codec, "mjpeg");
  EXPECT_EQ(file->AudioStreams.size(), 1u);
  EXPECT_EQ(file->SubtitleStreams.size(), 1u);
  EXPECT_EQ(CountLogged("Unknown stream type 13 in item " + std::to_string(id)), 1);
  EXPECT_EQ(CountLogged("Unknown metadata type 8 for item " + std::to_string(id)), 1);
  ASSERT_EQ(file->Genres.size(), 1u);
  EXPECT_EQ(file->Genres[0]->ID, genre);
  EXPECT_EQ(file->Genres[0]->DataType, kMetadataGenre);
  EXPECT_EQ(file->Artists.at(0)->Data, "A");
  EXPECT_EQ(file->AlbumArtists.at(0)->Data, "AA");
  EXPECT_EQ(file->Creators.at(0)->Data, "C");
  EXPECT_EQ(file->Studios.at(0)->Data, "S");
  EXPECT_EQ(file->AlbumName, "Album");
  EXPECT_EQ(file->AlbumID, album);
  EXPECT_EQ(file->ExtensionName, "mkv");
  EXPECT_EQ(file->ContainerName, "matroska");

  std::unique_ptr<CDBItemFile> byPath;
  ASSERT_TRUE(m_db->GetItemFile(std::string_view("/media/Films/Film.MKV"), byPath));
  ASSERT_TRUE(byPath);
  EXPECT_EQ(byPath->ID, id);
  EXPECT_EQ(byPath->VideoStreams.size(), 2u);
}

// Paths compare exactly: names that differ only in case are two files.
TEST_F(BrowseLoadTest, PathLookUpComparesExactly) {
  const int64_t upper = AddFile(vxm::kTypeMusic, "Upper", 0, 0, "/music/Song.mp3");
  const int64_t lower = AddFile(vxm::kTypeMusic, "Lower", 0, 0, "/music/song.mp3");
  const std::pair<const char*, int64_t> cases[] = {{"/music/Song.mp3", upper}, {"/music/song.mp3", lower}};
  for (const auto& [path, id] : cases) {
    std::unique_ptr<CDBItemFile> file;
    ASSERT_TRUE(m_db->GetItemFile(std::string_view(path), file));
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(file->ID, id) << path;
  }
  std::unique_ptr<CDBItemFile> none;
  EXPECT_TRUE(m_db->GetItemFile(std::string_view("/MUSIC/SONG.MP3"), none));
  EXPECT_FALSE(none);
}

TEST_F(BrowseLoadTest, MissingFileLeavesThePointer) {
  auto file = std::make_unique<CDBItemFile>();
  CDBItemFile* before = file.get();
  EXPECT_TRUE(m_db->GetItemFile(int64_t{4711}, file));
  EXPECT_EQ(file.get(), before);
  EXPECT_TRUE(m_db->GetItemFile(std::string_view("/no/such/file"), file));
  EXPECT_EQ(file.get(), before);
}

TEST_F(BrowseLoadTest, SingleStreamsAndStreamsByType) {
  const int64_t id = AddFile(vxm::kTypeMusic, "Song");
  AddStream(id, 10, "mp3");
  AddStream(id, 12, "png");
  const int64_t streamId = Int("SELECT ID FROM FileStreams WHERE Codec='png'");
  std::unique_ptr<CDBStream> stream;
  m_db->GetStream(streamId, stream);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->FileID, id);
  std::unique_ptr<CDBStream> none;
  m_db->GetStream(streamId + 100, none);
  EXPECT_FALSE(none);
  CDB::StreamList audio;
  m_db->GetItemStreamsByType(id, audio, 10);
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0]->Codec, "mp3");
}

TEST_F(BrowseLoadTest, FolderZeroIsTheRoot) {
  std::unique_ptr<CDBItemFolder> root;
  ASSERT_TRUE(m_db->GetItemFolder(0, root, true, nullptr));
  EXPECT_EQ(root->ID, 1);
  EXPECT_EQ(root->ParentID, -1);
  EXPECT_GT(root->ChildFolderCount, 0);
  std::unique_ptr<CDBItemFolder> missing;
  EXPECT_FALSE(m_db->GetItemFolder(999999, missing, true, nullptr));
  EXPECT_FALSE(missing);
}

TEST_F(BrowseLoadTest, FlatDynamicFolderCountsAtTheDevicesLevel) {
  // The default tree's flat folders of music files ("Type is music").
  const int64_t flat = Int("SELECT FolderID FROM Criteria c JOIN Folders f ON f.ID=c.FolderID WHERE f.Subtype=6 "
                           "AND c.Type=1 AND c.Operand=1 AND c.Value=10 AND f.LimitType=0 LIMIT 1");
  ASSERT_GT(flat, 0);
  for (int parental : {0, 2, 3, 4, 5}) AddFile(vxm::kTypeMusic, "Song " + std::to_string(parental), parental);
  AddFile(vxm::kTypeMusic, "Unrated", -1);
  const CDBDevice level3 = Device(3);
  std::unique_ptr<CDBItemFolder> folder;
  ASSERT_TRUE(m_db->GetItemFolder(flat, folder, true, &level3));
  EXPECT_FALSE(folder->Criteria.empty());
  EXPECT_EQ(folder->ChildFileCount, 4);  // 0, 2, 3 and the unrated file
  EXPECT_EQ(folder->ChildFolderCount, 0);
  std::unique_ptr<CDBItemFolder> all;
  ASSERT_TRUE(m_db->GetItemFolder(flat, all, true, nullptr));
  EXPECT_EQ(all->ChildFileCount, 6);
}

TEST_F(BrowseLoadTest, DynamicFoldersComeWithRulesAndCounts) {
  CDB::FolderList folders;
  m_db->GetDynamicFolders(folders);
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(static_cast<int64_t>(folders.size()), Int("SELECT COUNT(*) FROM Folders WHERE Type=31"));
  for (const auto& folder : folders) {
    EXPECT_EQ(folder->Type, vxm::kTypeDynamicFolder);
    EXPECT_FALSE(folder->Criteria.empty()) << folder->Title;
  }
}

TEST_F(BrowseLoadTest, MediaRootsAndFlatFolderTest) {
  EXPECT_GT(m_db->GetFolderIDBySubtype(1), 0);
  EXPECT_GT(m_db->GetFolderIDBySubtype(3), 0);
  EXPECT_EQ(m_db->GetFolderIDBySubtype(99), 0);
  const int64_t flat = Int("SELECT ID FROM Folders WHERE Type=31 AND Subtype=6 LIMIT 1");
  EXPECT_TRUE(m_db->IsFlatDynamicFolder(flat));
  EXPECT_FALSE(m_db->IsFlatDynamicFolder(1));
}

}  // namespace
