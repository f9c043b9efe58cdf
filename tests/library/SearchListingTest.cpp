// The well-known container ids and class searches on the root: which listing
// answers, its total, its paging and the class it sets.
#include "library/LibraryFixture.h"

#include "core/library/ItemTypes.h"

namespace {

constexpr const char* kAudioSearch = "upnp:class derivedfrom \"object.item.audioItem.musicTrack\"";

class SearchListingTest : public CLibraryFixture {
protected:
  struct SAnswer {
    uint32_t returned = 0;
    uint32_t total = 0;
    std::string upnpClass = "unset";
    CDB::FolderList containers;
    CDB::FileList files;
  };

  SAnswer Get(const std::string& id, const std::string& criteria = "", uint32_t start = 0, uint32_t count = 0,
              const CDBDevice* device = nullptr) {
    SAnswer a;
    a.returned = m_db->GetItems(id, a.containers, a.files, a.total, start, count, device, 0, a.upnpClass, criteria);
    EXPECT_EQ(a.returned, a.containers.size() + a.files.size());
    return a;
  }

  void AddMedia() {
    for (const char* title : {"Song 10", "Song 2", "Song 1"}) {
      const int64_t id = AddFile(vxm::kTypeMusic, title);
      AddMetadata(id, kMetadataArtist, std::string("Artist of ") + title);
      AddMetadata(id, kMetadataAlbum, "Album");
    }
    AddFile(vxm::kTypeVideo, "Film");
    AddFile(vxm::kTypePhoto, "Photo");
  }
};

TEST_F(SearchListingTest, ClassSearchOnTheRoot) {
  AddMedia();
  SAnswer music = Get("0", kAudioSearch);
  EXPECT_EQ(Titles(music.files), (std::vector<std::string>{"Song 1", "Song 2", "Song 10"}));
  EXPECT_EQ(music.total, 3u);
  EXPECT_EQ(music.upnpClass, "unset");
  EXPECT_EQ(Titles(Get("0", "upnp:class derivedfrom \"object.item.videoItem\"").files), std::vector<std::string>{"Film"});
  EXPECT_EQ(Titles(Get("0", "UPNP:CLASS DERIVEDFROM \"OBJECT.ITEM.IMAGEITEM\"").files), std::vector<std::string>{"Photo"});
  for (const char* criteria : {"", "*", "upnp:class derivedfrom \"object.container.playlistContainer\"",
                               "upnp:class derivedfrom \"object.item\" and dc:title contains \"Song\""}) {
    SAnswer none = Get("0", criteria);
    EXPECT_EQ(none.returned, 0u) << criteria;
    EXPECT_EQ(none.total, 0u) << criteria;
  }
}

// Criteria without a class clause search the music, video and picture files.
TEST_F(SearchListingTest, SearchWithoutAClassFindsEveryKindOfFile) {
  AddMedia();
  AddFolder(vxm::kTypeContainer, 1, "Song folder");
  const struct {
    const char* criteria;
    std::vector<std::string> titles;
  } cases[] = {
      {"dc:title contains \"Song 1\"", {"Song 1", "Song 10"}},
      {"dc:title = \"Film\"", {"Film"}},
      {"dc:title contains \"o\"", {"Photo", "Song 1", "Song 2", "Song 10"}},
      {"upnp:artist = \"Artist of Song 2\"", {"Song 2"}},
      {"upnp:class = \"object.item.audioItem.musicTrack\"", {"Song 1", "Song 2", "Song 10"}},
      {"upnp:class = \"object.item.videoItem\" or dc:title = \"Photo\"", {"Film", "Photo"}},
      {"dc:title contains \"Nothing like it\"", {}},
  };
  for (const auto& c : cases) {
    SAnswer a = Get("0", c.criteria);
    EXPECT_EQ(Titles(a.files), c.titles) << c.criteria;
    EXPECT_EQ(a.total, c.titles.size()) << c.criteria;
    EXPECT_TRUE(a.containers.empty()) << c.criteria;
    EXPECT_EQ(a.upnpClass, "unset") << c.criteria;
  }
  // Paged like the other file listings.
  SAnswer second = Get("0", "dc:title contains \"o\"", 1, 2);
  EXPECT_EQ(Titles(second.files), (std::vector<std::string>{"Song 1", "Song 2"}));
  EXPECT_EQ(second.total, 4u);
  // Only the root is searched.
  EXPECT_EQ(Get("0I" + std::to_string(AddFolder(vxm::kTypeContainer, 1, "Plain")) + "I30", "dc:title = \"Film\"").total,
            0u);
}

// A subclass of the class that chose the listing keeps the listing's files.
TEST_F(SearchListingTest, SubclassSearchOnTheRoot) {
  AddMedia();
  const struct {
    const char* upnpClass;
    std::vector<std::string> titles;
  } cases[] = {
      {"object.item.videoItem.movie", {"Film"}},
      {"object.item.videoItem.musicVideoClip", {"Film"}},
      {"object.item.audioItem.audioBook", {"Song 1", "Song 2", "Song 10"}},
      {"object.item.imageItem.photo.holiday", {"Photo"}},
      {"object.item.videoItemX", {}},
  };
  for (const auto& c : cases) {
    SAnswer a = Get("0", std::string("upnp:class derivedfrom \"") + c.upnpClass + "\"");
    EXPECT_EQ(Titles(a.files), c.titles) << c.upnpClass;
    EXPECT_EQ(a.total, c.titles.size()) << c.upnpClass;
  }
}

TEST_F(SearchListingTest, OrdinaryFoldersAreNotSearched) {
  AddMedia();
  const int64_t folder = AddFolder(vxm::kTypeContainer, 1, "Plain");
  Link(1, folder);
  SAnswer a = Get("0I" + std::to_string(folder) + "I30", kAudioSearch);
  EXPECT_EQ(a.returned, 0u);
  EXPECT_EQ(a.total, 0u);
}

TEST_F(SearchListingTest, WellKnownIds) {
  AddMedia();
  EXPECT_EQ(Get("4").total, 3u);
  EXPECT_EQ(Get("8").total, 1u);
  EXPECT_EQ(Titles(Get("b").files), std::vector<std::string>{"Photo"});
  EXPECT_EQ(Titles(Get("B").files), std::vector<std::string>{"Photo"});
  for (const char* id : {"12", "13", "17", "1", "9", "20", "04"}) EXPECT_EQ(Get(id).returned, 0u) << id;
  // Music playlists: the default tree's flat folders that hold music files.
  const int64_t playlists = Int("SELECT COUNT(*) FROM Folders WHERE Subtype=6 AND ID IN (SELECT FolderID FROM "
                                "Criteria WHERE Type=1 AND Operand=1 AND Value=10)");
  ASSERT_GT(playlists, 0);
  for (const char* id : {"f", "F"}) {
    SAnswer a = Get(id);
    EXPECT_EQ(a.total, static_cast<uint32_t>(playlists));
    EXPECT_EQ(a.containers.size(), static_cast<size_t>(playlists));
    EXPECT_EQ(a.upnpClass, "object.container.playlistContainer");
  }
}

TEST_F(SearchListingTest, MetadataValueContainersAndTheirFiles) {
  AddMedia();
  SAnswer artists = Get("6", "", 1, 1);  // value listings ignore start and count
  EXPECT_EQ(artists.total, 3u);
  ASSERT_EQ(artists.containers.size(), 3u);
  EXPECT_EQ(Titles(artists.containers),
            (std::vector<std::string>{"Artist of Song 1", "Artist of Song 2", "Artist of Song 10"}));
  EXPECT_EQ(artists.upnpClass, "object.container.album.musicAlbum");
  const CDBItemFolder& first = *artists.containers[0];
  EXPECT_EQ(first.Type, 34);
  EXPECT_EQ(first.ParentID, 6);

  SAnswer files = Get("6I" + std::to_string(first.ID) + "I34");
  EXPECT_EQ(Titles(files.files), std::vector<std::string>{"Song 1"});
  EXPECT_EQ(files.total, 1u);
  EXPECT_EQ(files.upnpClass, "unset");

  SAnswer albums = Get("7");
  ASSERT_EQ(albums.containers.size(), 1u);
  EXPECT_EQ(Get("7I" + std::to_string(albums.containers[0]->ID) + "I34").total, 3u);
  EXPECT_EQ(Get("5").total, 0u);
}

TEST_F(SearchListingTest, MusicRootChildrenOrAllMusic) {
  AddMedia();
  const int64_t root = m_db->GetFolderIDBySubtype(3);
  SAnswer children = Get("14");
  EXPECT_EQ(children.upnpClass, "object.container.playlistContainer");
  EXPECT_EQ(static_cast<int64_t>(children.total), Int("SELECT COUNT(*) FROM Folders WHERE ParentID=" + std::to_string(root)));
  Exec("DELETE FROM Folders WHERE Subtype=3");
  SAnswer all = Get("14");
  EXPECT_EQ(all.upnpClass, "unset");
  EXPECT_EQ(all.files.size(), 3u);
}

TEST_F(SearchListingTest, FolderListingPagesFilesAfterFolders) {
  const int64_t root = m_db->GetFolderIDBySubtype(1);
  Exec("DELETE FROM Folders WHERE ParentID=" + std::to_string(root));
  for (int i = 1; i <= 3; ++i) AddFolder(vxm::kTypeContainer, root, "Sub " + std::to_string(i));
  for (int i = 1; i <= 100; ++i) Link(AddFile(vxm::kTypeVideo, "Clip " + std::to_string(i)), root);

  SAnswer page = Get("15", "", 10, 10);
  EXPECT_EQ(page.total, 103u);
  EXPECT_TRUE(page.containers.empty());
  ASSERT_EQ(page.files.size(), 10u);
  EXPECT_EQ(page.files.front()->Title, "Clip 8");
  EXPECT_EQ(page.files.back()->Title, "Clip 17");
  SAnswer rest = Get("10", "", 10, 0);
  ASSERT_EQ(rest.files.size(), 93u);
  EXPECT_EQ(rest.files.front()->Title, "Clip 8");
  SAnswer first = Get("10", "", 0, 5);
  EXPECT_EQ(first.containers.size(), 3u);
  EXPECT_EQ(Titles(first.files), (std::vector<std::string>{"Clip 1", "Clip 2"}));
  // A Search narrows the files and their count; the containers stay.
  SAnswer found = Get("15", "upnp:class derivedfrom \"object.item.videoItem\" and dc:title contains \"Clip 10\"");
  EXPECT_EQ(found.total, 5u);
  EXPECT_EQ(found.containers.size(), 3u);
  EXPECT_EQ(Titles(found.files), (std::vector<std::string>{"Clip 10", "Clip 100"}));
}

TEST_F(SearchListingTest, ParentalLevelLeavesOutHigherAndUnrated) {
  for (int parental : {0, 3, 4})
    AddMetadata(AddFile(vxm::kTypeMusic, "Rated " + std::to_string(parental), parental), kMetadataArtist,
                "Artist " + std::to_string(parental));
  AddMetadata(AddFile(vxm::kTypeMusic, "Unrated", -1), kMetadataArtist, "Artist 4");
  AddMetadata(AddFile(vxm::kTypeVideo, "Film", 0), kMetadataArtist, "Actor");
  const CDBDevice level3 = Device(3);
  SAnswer a = Get("4", "", 0, 0, &level3);
  EXPECT_EQ(Titles(a.files), (std::vector<std::string>{"Rated 0", "Rated 3"}));
  EXPECT_EQ(a.total, 2u);
  EXPECT_EQ(Get("4").total, 4u);
  // Values of music files only, and only of the files the level lets through.
  SAnswer artists = Get("6", "", 0, 0, &level3);
  EXPECT_EQ(Titles(artists.containers), (std::vector<std::string>{"Artist 0", "Artist 3"}));
  EXPECT_EQ(artists.total, 2u);
  EXPECT_EQ(Get("6").total, 3u);
}

TEST_F(SearchListingTest, FolderUnderPlaylistsListsItsChildren) {
  AddMedia();
  const int64_t playlist = Int("SELECT ID FROM Folders WHERE Subtype=6 AND LimitType=0 AND ID IN (SELECT FolderID "
                               "FROM Criteria WHERE Type=1 AND Operand=1 AND Value=10) LIMIT 1");
  ASSERT_GT(playlist, 0);
  SAnswer a = Get("FI" + std::to_string(playlist) + "I31", "", 0, 2);
  EXPECT_EQ(a.files.size(), 2u);
  EXPECT_EQ(a.total, 3u);  // the folder's own total, so that clients can page
}

TEST_F(SearchListingTest, DeepPagesKeepTheOrder) {
  // Deep pages are chosen in memory, shallow ones by SQLite: both give the
  // order of the listing's statement, ties (equal natural keys, NULL titles)
  // in ID order.
  const char* stems[] = {"Song", "song", "a007", "a7", "B", "", "Ä", "x10", "x9"};
  Exec("BEGIN");
  for (int i = 0; i < 1300; ++i) {
    const int64_t id = AddFile(vxm::kTypeMusic, std::string(stems[(i * 7) % 9]) + (i % 3 ? std::to_string(i % 40) : ""),
                               i % 5);
    if (i % 97 == 0) Exec("UPDATE Files SET SortTitle=NULL WHERE ID=" + std::to_string(id));
  }
  Exec("COMMIT");
  for (const int level : {0, 3}) {
    const CDBDevice device = Device(level);
    std::vector<int64_t> expected;
    CDBStatement reference(m_db->Handle(), level ? "SELECT ID FROM Files WHERE Type=10 AND Parental<=3 ORDER BY "
                                                   "lower(SortTitle) COLLATE DBNaturalSort ASC, ID ASC"
                                                 : "SELECT ID FROM Files WHERE Type=10 ORDER BY lower(SortTitle) "
                                                   "COLLATE DBNaturalSort ASC, ID ASC");
    while (reference.Step() == SQLITE_ROW) expected.push_back(reference.ColumnInt64(0));
    std::vector<int64_t> paged;
    for (uint32_t start = 0; start < expected.size() + 100; start += 90) {
      SAnswer page = Get("4", "", start, 90, &device);
      EXPECT_EQ(page.total, expected.size());
      for (const auto& file : page.files) paged.push_back(file->ID);
    }
    EXPECT_EQ(paged, expected) << "level " << level;
    const uint32_t from = static_cast<uint32_t>(expected.size()) - 30;
    SAnswer rest = Get("4", "", from, 0, &device);
    ASSERT_EQ(rest.files.size(), 30u);
    EXPECT_EQ(rest.files.front()->ID, expected[from]);
  }
}

}  // namespace

// Dates compare by whole days: a picture taken in the morning of the day
// asked for is "=" to it and ">=" it; a file without a known date matches no
// comparison; a value that is no ISO date matches nothing.
TEST_F(SearchListingTest, DatesCompareByWholeDays) {
  const struct {
    const char* title;
    double created;  // OLE date; 0 unknown
  } pictures[] = {{"May 2013", 41406.43}, {"New Year 2013", 41275.0}, {"Jan 2009", 39815.13}, {"Unknown", 0}};
  for (const auto& p : pictures)
    Exec("UPDATE Files SET DateCreated=" + std::to_string(p.created) + " WHERE ID=" +
         std::to_string(AddFile(vxm::kTypePhoto, p.title)));
  const struct {
    const char* criteria;
    std::vector<std::string> titles;
  } cases[] = {
      {"dc:date >= \"2013-01-01\"", {"May 2013", "New Year 2013"}},
      {"dc:date > \"2013-01-01\"", {"May 2013"}},
      {"dc:date = \"2013-05-12\"", {"May 2013"}},
      {"dc:date = \"2013-05-12T00:00:00\"", {"May 2013"}},
      {"dc:date < \"2013-01-01\"", {"Jan 2009"}},
      {"dc:date <= \"2013-01-01\" and upnp:class derivedfrom \"object.item.imageItem\"", {"Jan 2009", "New Year 2013"}},
      {"dc:date != \"2009-01-02\"", {"May 2013", "New Year 2013"}},
      {"dc:date exists true", {"Jan 2009", "May 2013", "New Year 2013"}},
      {"dc:date exists false", {"Unknown"}},
      {"dc:date >= \"2013\"", {}},
      {"dc:date >= \"yesterday\"", {}},
      {"dc:date contains \"2013\"", {}},
  };
  for (const auto& c : cases) {
    SAnswer a = Get("0", c.criteria);
    std::vector<std::string> titles = Titles(a.files);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, c.titles) << c.criteria;
    EXPECT_EQ(a.total, c.titles.size()) << c.criteria;
  }
}
