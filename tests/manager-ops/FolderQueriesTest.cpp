// The manager's unfiltered queries on a library stored by the library's own
// code: the folder tree's first fill, a folder's children, the media-type
// listing, the ID lists, and adding folders from the scanning threads.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "ManagerOpsEnv.h"
#include "core/library/DBCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "support/MediaFixtures.h"

namespace {

// Compares the library's folder and file queries with rows the tests have just added, or with
// plain SQL counts where the library already has folders of its own. The fixture gives the tests a
// database, and AddMusicFolder adds a folder whose content comes from a rule instead of from
// stored children. The later tests turn to writing: adding folders with a scan queue, two threads
// adding the same folder, and a subtitle search run twice.
class FolderQueriesTest : public CManagerOpsTest {
protected:
  // A flat dynamic folder of every music file, sorted by title, with an optional limit.
  int64_t AddMusicFolder(const std::string& title, int limit) {
    // A limit of 25 is passed as the pair 1 and 25, and no limit as 0 and 0. The folder is
    // inserted first because the rules are stored under its ID.
    const int64_t id = Main().InsertFolder(31, 1, 0, 19, true, title, "", 6, limit > 0 ? 1 : 0, limit, "");
    CDB::CriteriaList rules;
    rules.push_back(std::make_unique<CDBCriteria>());
    rules[0]->Type = 1;  // Type
    rules[0]->Operand = 1;
    // 10 is the type the tests give their music files, so the single rule selects those and leaves
    // out films (11) and photos (12).
    rules[0]->NumericValue = 10;
    rules[0]->RelationSibling = 1;
    Main().AddCriteriaList(rules, id);
    return id;
  }
};

TEST_F(FolderQueriesTest, FolderTreeGroupedByParentInFolderOrder) {
  // The last argument is the place among the siblings. It runs against the order of insertion, and
  // for A and B also against the titles, so neither row order nor title order could pass the
  // checks below.
  const int64_t a = AddFolder(1, "A", 32, 4, "/a/", 2);
  const int64_t b = AddFolder(1, "B", 32, 4, "/b/", 1);
  const int64_t a3 = AddFolder(a, "A3", 32, 5, "/a/3/", 3);
  const int64_t a1 = AddFolder(a, "A1", 32, 5, "/a/1/", 1);
  AddFolder(a, "A2", 32, 5, "/a/2/", 2);
  AddFolder(a1, "A1x", 32, 5, "/a/1/x/", 0);
  for (int i = 0; i < 3; ++i) AddFile(a, 10, "song " + std::to_string(i));
  AddFile(b, 11, "film");
  const int64_t music = AddMusicFolder("All music", 0);

  std::unique_ptr<CDBItemFolder> root;
  ASSERT_TRUE(Main().GetRootFolder(root));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->ID, 1);
  // The expected number comes from SQL because the root also holds folders the test did not add.
  EXPECT_EQ(root->ChildFolderCount, Number(Main(), "SELECT COUNT(*) FROM Folders WHERE ParentID=1"));

  CDB::FolderTree tree;
  int counter = 0;
  // Two results come back: the return value is the number of distinct parents, and the counter is
  // the number of folders below them. The root has no parent and is in neither.
  const size_t parents = Main().GetFolderTree(tree, counter);
  EXPECT_EQ(counter, Number(Main(), "SELECT COUNT(*) FROM Folders WHERE ParentID>0"));
  EXPECT_EQ(parents, static_cast<size_t>(Number(Main(), "SELECT COUNT(DISTINCT ParentID) FROM Folders WHERE ParentID>0")));
  // The size is compared before the first tree[...] below, since operator[] would add an entry for
  // a missing key.
  EXPECT_EQ(tree.size(), parents);
  EXPECT_EQ(Titles(tree[a]), (std::vector<std::string>{"A1", "A2", "A3"}));
  EXPECT_EQ(Titles(tree[a1]), (std::vector<std::string>{"A1x"}));
  // A folder without subfolders has no entry at all. Asking with count keeps the check from
  // creating one.
  EXPECT_EQ(tree.count(a3), 0u);
  // Every folder carries its child counts, whatever the grouping.
  for (const auto& [parent, folders] : tree) {
    for (const auto& folder : folders) {
      SCOPED_TRACE(folder->Title);
      std::unique_ptr<CDBItemFolder> alone;
      // The same folder is read again on its own, and both ways of counting children have to
      // agree.
      ASSERT_TRUE(Main().GetItemFolder(folder->ID, alone, true, nullptr));
      EXPECT_EQ(folder->ChildFolderCount, alone->ChildFolderCount);
      EXPECT_EQ(folder->ChildFileCount, alone->ChildFileCount);
      EXPECT_EQ(folder->ParentID, parent);
    }
  }
  const auto& top = tree[1];
  // Searched by ID, because the top level also contains the library's own folders and fixed
  // positions would not hold.
  const auto found = std::find_if(top.begin(), top.end(), [&](const auto& f) { return f->ID == a; });
  ASSERT_NE(found, top.end());
  EXPECT_EQ((*found)->ChildFolderCount, 3);
  EXPECT_EQ((*found)->ChildFileCount, 3);
  const auto dynamic = std::find_if(top.begin(), top.end(), [&](const auto& f) { return f->ID == music; });
  ASSERT_NE(dynamic, top.end());
  EXPECT_EQ((*dynamic)->ChildFileCount, 3);  // from its rules
  EXPECT_EQ((*dynamic)->Criteria.size(), 1u);
  // B has place 1 and A has place 2, so B must come first. If B were missing, its search would
  // give the end of the list and the check would fail too.
  EXPECT_LT(std::find_if(top.begin(), top.end(), [&](const auto& f) { return f->ID == b; }) - top.begin(),
            found - top.begin());
}

TEST_F(FolderQueriesTest, ChildrenOfAFolder) {
  const int64_t disk = AddFolder(1, "Disk", 32, 4, "/disk/");
  const int64_t empty = AddFolder(1, "Empty", 32, 4, "/empty/");
  AddFolder(disk, "Sub", 32, 5, "/disk/sub/");
  // The numbers in the table come from here: 40 songs and the radio make 41 music files, the photo
  // makes 42 files, and the one subfolder brings the total to 43.
  for (int i = 0; i < 40; ++i) AddFile(disk, 10, "song " + std::to_string(i));
  AddFile(disk, 12, "photo");
  AddFile(disk, 10, "radio", "http://radio.example/", 18);
  const int64_t all = AddMusicFolder("Music", 0);
  const int64_t top25 = AddMusicFolder("Top 25", 25);

  // The ID 0 is answered like row 1, the root. For the limited folder the count is 25 as well, not
  // the 41 files its rule would match.
  const struct {
    const char* name;
    int64_t folder;
    uint32_t count;
    size_t folders, files;
  } cases[] = {
      {"the root by 0", 0, static_cast<uint32_t>(Number(Main(), "SELECT COUNT(*) FROM Folders WHERE ParentID=1")),
       static_cast<size_t>(Number(Main(), "SELECT COUNT(*) FROM Folders WHERE ParentID=1")), 0},
      {"a disk folder: folders then files", disk, 43, 1, 42},
      {"a flat dynamic folder: what its rules select", all, 41, 0, 41},
      {"a dynamic folder limited to 25", top25, 25, 0, 25},
      {"an empty folder", empty, 0, 0, 0},
      {"a folder that is not there", 9999, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDB::FolderList folders;
    CDB::FileList files;
    // Starts with a wrong value to prove that the call writes the count even when the folder is
    // empty or does not exist.
    uint32_t count = 99;
    Main().GetItemsChildren(c.folder, folders, files, count);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(folders.size(), c.folders);
    EXPECT_EQ(files.size(), c.files);
  }
}

TEST_F(FolderQueriesTest, ListsAndSkippingKnownPaths) {
  const int64_t disk = AddFolder(1, "Disk", 32, 4, "/disk/");
  const int64_t song = AddFile(disk, 10, "Song", "/disk/Song.mp3");
  // This path differs from the one above only in the case of one letter. Its ID is not kept: the
  // table writes it as song + 1, which relies on the two rows being added directly after each
  // other.
  AddFile(disk, 10, "song", "/disk/song.mp3");
  const int64_t film = AddFile(disk, 11, "film");
  const int64_t photo = AddFile(disk, 12, "photo");
  // Has the music type but a network address as its path. The listings by kind leave it out, while
  // the listing without a kind includes it.
  const int64_t radio = AddFile(disk, 10, "radio", "http://radio.example/", 18);
  const int64_t sub = AddFolder(disk, "Sub", 32, 5, "/disk/sub/");

  // Keeps the order of the list, so cases that use it without sorting also check the order.
  auto ids = [](const CDB::FileList& files) {
    std::vector<int64_t> list;
    for (const auto& f : files) list.push_back(f->ID);
    return list;
  };
  // The listings without an order of their own, as sets.
  auto sorted = [](std::vector<int64_t> list) {
    std::sort(list.begin(), list.end());
    return list;
  };
  const struct {
    const char* name;
    std::function<std::vector<int64_t>()> run;
    std::vector<int64_t> expected;
  } cases[] = {
      {"photos only", [&] { CDB::FileList f; Main().GetItemsFiles(f, false, false, true); return sorted(ids(f)); },
       {photo}},
      {"music without online URLs",
       [&] { CDB::FileList f; Main().GetItemsFiles(f, false, true, false); return sorted(ids(f)); },
       {song, song + 1}},
      {"every kind", [&] { CDB::FileList f; Main().GetItemsFiles(f, true, true, true); return sorted(ids(f)); },
       {song, song + 1, film, photo}},
      {"no kind: every file",
       [&] { CDB::FileList f; Main().GetItemsFiles(f, false, false, false); return sorted(ids(f)); },
       {song, song + 1, film, photo, radio}},
      {"a known path is skipped; one differing in case is another file",
       [&] {
         // The list already holds an entry with an ID and the path of the first song. That entry
         // stays in front, the stored song is skipped, and the rest follow in title order.
         CDB::FileList f;
         f.push_back(std::make_unique<CDBItemFile>());
         f.back()->ID = 500;
         f.back()->Path = "/disk/Song.mp3";
         Main().GetItemsFiles(disk, f, 0, 0, true);
         return ids(f);
       },
       {500, film, photo, radio, song + 1}},
      {"an entry without an ID does not block",
       [&] {
         // Here the known entry has no ID, so the song is listed after all. In title order the
         // files are film, photo, radio, song, song + 1; offset 3 with a count of 2 leaves the
         // last two, behind the entry's own 0. A count of 0, as in the next case, means no limit.
         CDB::FileList f;
         f.push_back(std::make_unique<CDBItemFile>());
         f.back()->Path = "/disk/Song.mp3";
         Main().GetItemsFiles(disk, f, 3, 2, true);
         return ids(f);
       },
       {0, song, song + 1}},
      {"folder files in title order from an offset",
       [&] { CDB::FileList f; Main().GetItemsFiles(disk, f, 2, 0, false); return ids(f); },
       {radio, song, song + 1}},
      {"file IDs of a folder", [&] { std::vector<int64_t> v; Main().GetFolderFileIDs(disk, v); return v; },
       {song, song + 1, film, photo, radio}},
      {"child folder IDs", [&] { std::vector<int64_t> v; Main().GetChildFolderIDs(disk, v); return v; }, {sub}},
      {"children as IDs",
       [&] {
         // The files arrive in a set and so in ascending ID order; they are appended behind the
         // folders to compare both in one list.
         std::vector<int64_t> folders;
         std::set<int64_t> files;
         Main().GetFolderChildren(disk, folders, files);
         folders.insert(folders.end(), files.begin(), files.end());
         return folders;
       },
       {sub, song, song + 1, film, photo, radio}},
      {"every file", [&] { std::vector<int64_t> v; Main().GetAllFileIDs(v); return sorted(v); },
       {song, song + 1, film, photo, radio}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;

  // Default dynamic folders keep their kind as their path.
  const std::string kind = Text(Main(), "SELECT Path FROM Folders WHERE Type=31 AND Path<>'' ORDER BY ID LIMIT 1");
  // The path is turned into a number below, and std::stoi would throw on the text that stands for
  // a missing row.
  ASSERT_NE(kind, "<none>");
  std::vector<int64_t> defaults;
  Main().GetDefaultFolderIDs(defaults, std::stoi(kind));
  EXPECT_EQ(defaults, Column(Main(), "SELECT ID FROM Folders WHERE Path='" + kind + "'"));

  CDB::FolderList folders;
  // An unknown parent gives no folders and a log entry, not an exception.
  EXPECT_EQ(Main().GetItemsFolders(4242, folders, false), 0u);
  EXPECT_TRUE(Logged("Folder not found: 4242", LOG_SEVERE));
}

TEST_F(FolderQueriesTest, AddingFoldersFromTheScanningThreads) {
  CThreadProcessFiles files(false, nullptr, nullptr);  // not started: what it is given stays queued
  // Gives every folder the same parent, so that only title and path differ between the three calls
  // below.
  auto folder = [](const std::string& title, const std::string& path) {
    auto f = std::make_unique<CDBItemFolder>();
    f->Type = 32;
    f->Subtype = 5;
    f->ParentID = 1;
    f->Title = f->SortTitle = title;
    f->Path = path;
    return f;
  };
  auto fresh = folder("Holiday", "/photos/Holiday/");
  // A new folder has four effects: a row, its ID written back into the item, a log entry and one
  // entry in the queue.
  const int64_t id = Main().AddFolder(*fresh, &files, false);
  EXPECT_GT(id, 0);
  EXPECT_EQ(fresh->ID, id);
  EXPECT_TRUE(Logged("Folder added: /photos/Holiday/", LOG_INFO));
  EXPECT_EQ(files.PendingCount(), 1u);

  // Without this the entry logged for the first folder would still be found by the checks below.
  ClearLog();
  auto again = folder("HOLIDAY", "/elsewhere/");
  // A marker value: the item of a folder that already exists must come back unchanged. The title
  // matches in spite of its letter case and the different path, so the old ID is returned and
  // nothing is queued.
  again->ID = -5;
  EXPECT_EQ(Main().AddFolder(*again, &files, false), id);
  EXPECT_EQ(again->ID, -5);
  EXPECT_FALSE(Logged("Folder added"));
  EXPECT_EQ(files.PendingCount(), 1u);

  auto quiet = folder("Quiet", "/photos/Quiet/");
  // With true as the last argument the row is still added, but the log entry and the queue entry
  // are both left out.
  EXPECT_GT(Main().AddFolder(*quiet, &files, true), 0);
  EXPECT_FALSE(Logged("Folder added"));
  EXPECT_EQ(files.PendingCount(), 1u);
}

TEST_F(FolderQueriesTest, TwoThreadsAddingOneFolderGetOneRow) {
  CDBFuncs::SetRetryFigures(CDBRetryFigures());  // the real waits: the two threads meet on the file
  // The two threads do not have to collide in every round, so there are several. Each has a title
  // of its own and starts without a row.
  for (int round = 0; round < 10; ++round) {
    const std::string title = "Race " + std::to_string(round);
    int64_t ids[2] = {0, 0};
    // Holds both threads back until each has its database object and its item ready, so that the
    // two AddFolder calls start as close together as possible.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        CDB* own = CDB::GetDB(false);
        CDBItemFolder folder;
        folder.Type = 32;
        folder.Subtype = 5;
        folder.ParentID = 1;
        folder.Title = folder.SortTitle = title;
        ++ready;
        while (ready < 2) std::this_thread::yield();
        // Each thread writes only its own slot, and the slots are read after the join, so they
        // need no lock.
        ids[t] = own->AddFolder(folder, nullptr, true);
      });
    }
    for (auto& thread : threads) thread.join();
    // Needed beside the comparison below, which two failed calls returning 0 would also pass.
    EXPECT_GT(ids[0], 0);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Folders WHERE Title='" + title + "'"), 1);
  }
}

}  // namespace

namespace {

// The subtitle search of the file dialog waits for the conversions it starts,
// so that the new subtitles can be listed at once; a second search links
// nothing twice.
TEST_F(FolderQueriesTest, SubtitleSearchThatWaits) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  const std::string media = Root() + "Film.mkv";
  // The content does not matter here: the search goes by the names of the files beside the film
  // and in its Subs folder.
  ASSERT_TRUE(vxmtest::WriteFile(media, "not really a film"));
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "Film.en.srt", vxmtest::SrtText(30)));
  std::filesystem::create_directory(Root() + "Subs");
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "Subs/Film.ger.srt", vxmtest::SrtText(30)));
  const int64_t film = AddFile(0, 11, "Film", media);
  // The second round expects the same two subtitles and two links as the first, so a repeated
  // search must recognise what it has already added.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CDBFuncs::ProcessSubtitles(film, media, false, true);
    // The inner query sorts the languages to give a fixed text. The "en" in the file name is
    // stored as "eng", and "ger" stays as it is.
    EXPECT_EQ(Text(Main(), "SELECT group_concat(SubtitleLanguage) FROM (SELECT SubtitleLanguage FROM Subtitles "
                           "WHERE FileID=" + std::to_string(film) + " ORDER BY SubtitleLanguage)"),
              "eng,ger");
    EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM ExternalFilesToFiles WHERE FileID=" + std::to_string(film)), 2);
  }
  EXPECT_TRUE(Logged("Waiting, "));
  EXPECT_FALSE(Logged("Timeout, "));
  // A path that is not a full path searches nothing (not the working folder).
  CDBFuncs::ProcessSubtitles(film, "", false, true);
  CDBFuncs::ProcessSubtitles(film, "Film.mkv", false, true);
  // Counts the whole table, not just this film's rows, so that a subtitle stored under any other
  // file by the last two calls would show.
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Subtitles"), 2);
  EXPECT_TRUE(Logged("No subtitle search for the path: Film.mkv", LOG_WARNING));
}

}  // namespace
