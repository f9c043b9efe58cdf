// The manager's library edits, one row per operation, on a library stored by
// the library's own code; then maintenance and a picture prepared for a
// device that cannot show it.
#include <functional>
#include <map>

#include "ManagerOpsEnv.h"
#include "common/PathUtils.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/devices/Devices.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBMetadata.h"
#include "support/MediaFixtures.h"

namespace {

// Runs the program's library functions against a real SQLite library and reads the outcome back
// with plain SQL, so a test does not depend on the function it checks. The fixture opens fresh
// main, helper and configuration databases for each test, and the tests build their folders, files
// and values through it. The first test is a table of edits run in order on one shared library,
// where later rows rely on what earlier rows left behind. The others cover forced choices with
// maintenance, a device picture made from a thumbnail, and generated folders that follow a renamed
// or merged value.
class LibraryEditsTest : public CManagerOpsTest {
protected:
  // Gives a file's folder IDs in ascending order, joined by commas, such as "2,3", and an empty
  // string when it has no links. The ORDER BY makes the text comparable whatever order the links
  // were stored in.
  std::string Links(int64_t fileId) {
    std::string text;
    for (int64_t id : Column(Main(), "SELECT FolderID FROM FilesToFolders WHERE FileID=" + std::to_string(fileId) +
                                         " ORDER BY FolderID"))
      text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
  }
};

// One row of the edit table. The edit runs first and the check afterwards, so the check sees the
// edit's result. Rows whose edit compares values by itself use "SELECT 1" with "1" as a check that
// always holds.
struct SEditCase {
  const char* name;
  std::function<bool()> edit;
  bool stored;           // what the edit returns
  std::string check;     // SQL on the main database
  std::string expected;  // its text afterwards
};

// The order of the rows matters. "Alpha" becomes "Beta" before the clashing rename must leave
// "Beta" in place, links move from track2 to track10 before track2 is deleted, and the second
// delete of track2 returns false because the first removed it. Insert a new row only where the
// state it changes is not needed further down.
TEST_F(LibraryEditsTest, EachEditChangesWhatItNames) {
  const int64_t disk = AddFolder(1, "Disk", 32, 4, "/media/");
  const int64_t dynamic = AddFolder(1, "Dynamic", 31, 6);
  const int64_t teens = AddFolder(dynamic, "PG-13", 31, 8);
  const int64_t adults = AddFolder(dynamic, "R", 31, 8);
  // The AddFolder helper has no argument for a level, so it is set by SQL. The two levels differ
  // so that giving level 3 the title "Teens" must leave the level 4 folder as "R".
  Exec(Main(), "UPDATE Folders SET Parental=3 WHERE ID=" + std::to_string(teens));
  Exec(Main(), "UPDATE Folders SET Parental=4 WHERE ID=" + std::to_string(adults));
  const int64_t f1 = AddFile(disk, 11, "one");
  const int64_t f2 = AddFile(disk, 11, "two");
  const int64_t f3 = AddFile(disk, 11, "three");
  // AddFile has already linked each file to the disk folder, so after this loop every file has
  // three links: disk, dynamic and teens.
  for (int64_t file : {f1, f2, f3}) {
    Main().AddFileToFolder(file, dynamic);
    Main().AddFileToFolder(file, teens);
  }
  // The third file gets a fourth link. When its parental links are removed later, disk has level 2
  // and teens and adults still have theirs, so of the four links only dynamic is left.
  Main().AddFileToFolder(f3, adults);
  const int64_t alpha = Main().SetMetadata(kMetadataArtist, "Alpha");
  // These two names tell natural order from plain text order. Comparing bytes puts "Track 10"
  // first because 'T' sorts before 't', and ignoring case alone still does because '1' sorts
  // before '2'. Only comparing 2 and 10 as numbers gives "track 2", "Track 10".
  const int64_t track2 = Main().SetMetadata(kMetadataArtist, "track 2");
  const int64_t track10 = Main().SetMetadata(kMetadataArtist, "Track 10");
  Main().AddMetadataToFile(f1, track2);
  Main().AddMetadataToFile(f2, track10);
  // This empty value shows up as the leading "[]" in the ordered list, and it is what the row
  // "empty values removed" deletes. That row must therefore stay after the ordering row.
  Exec(Main(), "INSERT INTO Metadata (DataType, Data) VALUES(4, '')");
  Exec(Main(), "UPDATE Files SET PlayCount=3, DateLastPlayed=45000 WHERE ID=" + std::to_string(f2));
  // A play count of 0 with a date is the case that resetting all counts must pass over: 44000 has
  // to survive, while the second file's 45000 is cleared.
  Exec(Main(), "UPDATE Files SET PlayCount=0, DateLastPlayed=44000 WHERE ID=" + std::to_string(f3));
  // The AddFile helper stores one stream per file, so this query has a single row to return.
  const int64_t stream = Number(Main(), "SELECT ID FROM FileStreams WHERE FileID=" + std::to_string(f1));
  // The last argument is the length of the data, 3 for "old". The later update that passes "zz"
  // with length 0 must change the language to "fre" and keep the stored "new".
  Main().AddSubtitle(f1, 1, "eng", "/media/one.srt", "old", 3);
  const int64_t subtitle = Main().GetSubtitleID(f1, "/media/one.srt");
  // Links 77 and 78 are for device 0, link 79 is for device 5. Setting the file's own subtitle has
  // to replace both device 0 rows with a single one and leave 79:5 as it is.
  Exec(Main(), "INSERT INTO SubtitlesToFiles VALUES(" + std::to_string(f1) + ", 77, 0)");
  Exec(Main(), "INSERT INTO SubtitlesToFiles VALUES(" + std::to_string(f1) + ", 78, 0)");
  Exec(Main(), "INSERT INTO SubtitlesToFiles VALUES(" + std::to_string(f1) + ", 79, 5)");
  Main().AddCriteriaList({}, dynamic);
  // Gives the dynamic folder a rule to lose, so the count of 0 after DeleteFolderCriteria shows a
  // real deletion.
  Exec(Main(), "INSERT INTO Criteria (FolderID, ParentID, Type, Operand) VALUES(" + std::to_string(dynamic) + ", 0, 1, 1)");

  const std::string F1 = std::to_string(f1), F2 = std::to_string(f2), F3 = std::to_string(f3);
  // Joins the artist values in the order the library returns them. The brackets keep an empty
  // value visible: without them "" would vanish from the text.
  auto values = [&] {
    std::vector<std::unique_ptr<CDBMetadata>> list;
    Main().GetMetadataValues(kMetadataArtist, list);
    std::string text;
    for (const auto& value : list) text += "[" + value->Data + "]";
    return text;
  };
  // The lambdas capture by reference and run only in the loop below, but the SQL and the expected
  // texts are built right here. Every ID used in them must therefore exist before the table does.
  const SEditCase cases[] = {
      {"values in natural order, case ignored", [&] { return values() == "[][Alpha][track 2][Track 10]"; }, true,
       "SELECT 1", "1"},
      {"one value", [&] { return Main().GetMetadataValue(alpha) == "Alpha" && Main().GetMetadataValue(999).empty(); },
       true, "SELECT 1", "1"},
      {"rename a value", [&] { return Main().UpdateMetadataValue(alpha, "Beta"); }, true,
       "SELECT Data FROM Metadata WHERE ID=" + std::to_string(alpha), "Beta"},
      {"rename onto another value's text", [&] { return Main().UpdateMetadataValue(alpha, "track 2"); }, false,
       "SELECT Data FROM Metadata WHERE ID=" + std::to_string(alpha), "Beta"},
      {"join two values: links moved", [&] { return Main().MoveMetadataLinks(track2, track10); }, true,
       "SELECT group_concat(FileID) FROM (SELECT FileID FROM MetadataToFiles WHERE DataID=" + std::to_string(track10) +
           " ORDER BY FileID)",
       F1 + "," + F2},
      {"join two values: the other removed", [&] { return Main().DeleteMetadata(track2); }, true,
       "SELECT COUNT(*) FROM Metadata WHERE ID=" + std::to_string(track2), "0"},
      {"a value that is gone", [&] { return Main().DeleteMetadata(track2); }, false, "SELECT 1", "1"},
      {"empty values removed", [&] { return Main().DeleteEmptyMetadata(); }, true,
       "SELECT COUNT(*) FROM Metadata WHERE Data=''", "0"},
      {"rating", [&] { return Main().SetFileRating(f1, 8); }, true, "SELECT Rating FROM Files WHERE ID=" + F1, "8"},
      {"rating of a file that is not there", [&] { return Main().SetFileRating(999, 8); }, false,
       "SELECT COUNT(*) FROM Files WHERE Rating=8", "1"},
      {"file level: parental links go, others stay", [&] { return Main().SetFileParental(f1, 3); }, true,
       "SELECT Parental FROM Files WHERE ID=" + F1, "3"},
      {"file level read back", [&] { return Main().GetFileParental(f1) == 3 && Main().GetFileParental(999) == 0; },
       true, "SELECT 1", "1"},
      {"folder level", [&] { return Main().SetFolderParental(disk, 2) && Main().GetFolderParental(disk) == 2; }, true,
       "SELECT Parental FROM Folders WHERE ID=" + std::to_string(disk), "2"},
      {"parental folder titles", [&] { return Main().SetParentalFolderTitle(3, "Teens"); }, true,
       "SELECT group_concat(Title) FROM Folders WHERE Subtype=8", "Teens,R"},
      {"one play count", [&] { return Main().ResetPlayCount(f2); }, true,
       "SELECT PlayCount || '/' || DateLastPlayed FROM Files WHERE ID=" + F2, "0/0"},
      {"every play count leaves unplayed files alone",
       [&] {
         // The row before has just set this count to 0, and the other files have no plays either.
         // Without a new count there would be nothing for ResetAllPlayCounts to change. The
         // expected dates are those of the three files by ID, the last being the unplayed file's
         // 44000.
         Exec(Main(), "UPDATE Files SET PlayCount=2 WHERE ID=" + F2);
         return Main().ResetAllPlayCounts();
       },
       true, "SELECT group_concat(DateLastPlayed) FROM (SELECT DateLastPlayed FROM Files ORDER BY ID)", "0.0,0,44000"},
      {"folder title", [&] { return Main().SetFolderTitle(disk, "Films"); }, true,
       "SELECT Title || '/' || SortTitle FROM Folders WHERE ID=" + std::to_string(disk), "Films/Films"},
      {"folder parent", [&] { return Main().SetFolderParent(adults, disk); }, true,
       "SELECT ParentID FROM Folders WHERE ID=" + std::to_string(adults), std::to_string(disk)},
      {"folder rules", [&] { return Main().DeleteFolderCriteria(dynamic); }, true,
       "SELECT COUNT(*) FROM Criteria WHERE FolderID=" + std::to_string(dynamic), "0"},
      // The disk folder has a level since "folder level": only the dynamic folder stays.
      {"unlink from parental folders", [&] { return Main().RemoveFileFromFolders(f3, 8); }, true,
       "SELECT group_concat(FolderID) FROM FilesToFolders WHERE FileID=" + F3, std::to_string(dynamic)},
      {"unlink from dynamic folders", [&] { return Main().RemoveFileFromFolders(f2, 0); }, true,
       "SELECT group_concat(FolderID) FROM FilesToFolders WHERE FileID=" + F2, std::to_string(disk)},
      {"kind 5 changes nothing", [&] { return Main().RemoveFileFromFolders(f3, 5); }, false,
       "SELECT group_concat(FolderID) FROM FilesToFolders WHERE FileID=" + F3, std::to_string(dynamic)},
      {"path after a move on disk", [&] { return Main().SetFilePath(f3, "/new/three.mkv"); }, true,
       "SELECT Path FROM Files WHERE ID=" + F3, "/new/three.mkv"},
      {"no empty path", [&] { return Main().SetFilePath(f3, ""); }, false, "SELECT Path FROM Files WHERE ID=" + F3,
       "/new/three.mkv"},
      {"path and title",
       [&] {
         // The start values are markers. For a known file both must be overwritten, and for the
         // unknown ID 999 the path must still be "x" after the call returns false.
         std::string path = "x", title = "y";
         const bool known = Main().GetFilePathAndTitle(f3, path, title);
         std::string p2 = "x", t2 = "y";
         return known && path == "/new/three.mkv" && title == "three" && !Main().GetFilePathAndTitle(999, p2, t2) &&
                p2 == "x";
       },
       true, "SELECT 1", "1"},
      {"stream description and language",
       [&] { return Main().SetStreamDescription(stream, "Director's cut", "eng"); }, true,
       "SELECT Description || '/' || StreamLanguage FROM FileStreams WHERE ID=" + std::to_string(stream),
       "Director's cut/eng"},
      {"subtitle language and data", [&] { return Main().UpdateSubtitle(subtitle, "ger", "new", 3); }, true,
       "SELECT SubtitleLanguage || '/' || CAST(SubtitleData AS TEXT) FROM Subtitles", "ger/new"},
      {"subtitle with data of length 0: language only", [&] { return Main().UpdateSubtitle(subtitle, "fre", "zz", 0); },
       true, "SELECT SubtitleLanguage || '/' || CAST(SubtitleData AS TEXT) FROM Subtitles", "fre/new"},
      {"the file's own subtitle: one row", [&] { return Main().SetFileSubtitle(f1, subtitle); }, true,
       "SELECT group_concat(SubtitleID || ':' || DeviceID) FROM SubtitlesToFiles WHERE FileID=" + F1,
       "79:5," + std::to_string(subtitle) + ":0"},
  };
  // A failed expectation does not stop the loop, and later rows build on earlier ones, so one
  // broken edit can make several rows fail. Look at the first failing name.
  for (const SEditCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.edit(), c.stored);
    EXPECT_EQ(Text(Main(), c.check), c.expected);
  }
  // The first file began with disk, dynamic and teens. Setting its level to 3 is the edit that
  // drops teens; the calls to RemoveFileFromFolders name only the other two files.
  EXPECT_EQ(Links(f1), std::to_string(disk) + "," + std::to_string(dynamic));
  // Checked once after the whole table, so a single warning from any of the edits that found no
  // row is enough.
  EXPECT_TRUE(Logged("No row changed", LOG_WARNING));
}

TEST_F(LibraryEditsTest, ForcedChoicesAndOrphanCandidates) {
  const int64_t disk = AddFolder(1, "Disk", 32, 4, "/media/");
  // A folder below the disk folder, with a path of its own. The orphan check further down must
  // return one folder, "/media/", so this one must not be listed.
  AddFolder(disk, "Sub", 32, 5, "/media/sub/");
  const int64_t film = AddFile(disk, 11, "film");
  const int64_t other = AddFile(disk, 11, "other");
  // Device 3 has a choice for both files but a subtitle codec only for the film. That gives 2
  // records for the device without the filter and 1 with it, while the film has 2 across its
  // devices.
  const struct {
    int64_t file, device;
    const char* subtitleCodec;
  } forced[] = {{film, 3, "libass"}, {film, 4, ""}, {other, 3, ""}};
  for (const auto& f : forced) {
    CDBForcedFile record;
    record.FileID = f.file;
    record.DeviceID = f.device;
    record.ContainerID = "ts-h264";
    record.SubtitleCodecID = f.subtitleCodec;
    Main().AddForcedFile(record);
  }
  std::vector<std::unique_ptr<CDBForcedFile>> list;
  EXPECT_EQ(Main().GetDeviceForcedFiles(3, list, false), 2u);
  // The list is emptied between queries so that the index used next refers to the new result and
  // not to records of the query before.
  list.clear();
  EXPECT_EQ(Main().GetDeviceForcedFiles(3, list, true), 1u);
  EXPECT_EQ(list[0]->FileID, film);
  list.clear();
  EXPECT_EQ(Main().GetFileForcedFiles(film, list), 2u);
  // The film's choices are for devices 3 and 4, so index 1 also checks that they come in that
  // order.
  EXPECT_EQ(list[1]->DeviceID, 4);

  CDB::FolderList folders;
  CDB::FileList files;
  Main().GetOrphanCheckItems(folders, files);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0]->Path, "/media/");
  ASSERT_EQ(files.size(), 2u);
  // Each file was stored with one video stream, yet the orphan list carries none: its file records
  // come without their streams, so do not read stream data from them.
  EXPECT_TRUE(files[0]->VideoStreams.empty());

  EXPECT_TRUE(CDB::Vacuum(Helper()));
  EXPECT_TRUE(CDB::Analyze(Helper()));
  // This test has stored no metadata, and the call must still return true. DeleteMetadata differs:
  // it returns false when the value is already gone.
  EXPECT_TRUE(Main().DeleteEmptyMetadata());
  EXPECT_TRUE(CDB::Vacuum(Main()));
  EXPECT_TRUE(CDB::Analyze(Main()));
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Files"), 2);
}

TEST_F(LibraryEditsTest, AFilesDevicePictureIsMadeOnceFromItsThumbnail) {
  // The picture is red and 64x48, the thumbnail made below is blue and 32x24 in another format. An
  // empty path means ffmpeg could not make the file, and the test is skipped.
  const std::string picture =
      vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48", "-frames:v", "1"}, Root(), "red.bmp");
  if (picture.empty()) GTEST_SKIP() << "ffmpeg missing";
  const std::string thumbnail =
      vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "color=c=blue:s=32x24", "-frames:v", "1"}, Root(), "blue.png");
  ASSERT_FALSE(thumbnail.empty());
  CDBItemFile item;
  int32_t special = 0, externalKind = 0;
  std::string externalPath;
  ASSERT_TRUE(Main().ResolveFile(picture, item, special, externalKind, externalPath, CDBUpdateFolderSettings()));
  ASSERT_EQ(item.Type, 12);
  ASSERT_GT(Main().AddFile(item, AddFolder(1, "Pictures", 32, 4, Root())), 0);
  CDBDevice client;
  client.IPAddress = "10.0.0.9";
  client.DeviceUUID = "uuid:frame";
  // The device is stored before CDevices is constructed, so its row is already there when the
  // devices are loaded.
  const int64_t deviceId = Config().AddDevice(client);
  CDevices devices;
  ASSERT_TRUE(devices.Loaded);
  std::unique_ptr<CDBDevice> device = devices.GetDeviceDB(deviceId);
  ASSERT_TRUE(device);
  CTranscoder transcoder(false, nullptr);
  const std::string folder = Config().GetPathToTranscoding();

  // Without a picture of its own a file has nothing to prepare.
  CDBFuncs::PrepareImageForDevice(item, *device, nullptr, &transcoder, &devices);
  std::vector<std::string> outputs;
  EXPECT_EQ(CDBFuncs::FindTranscodedFiles(item.ID, folder, outputs), 0u);

  const std::string bytes = vxmtest::ReadFile(thumbnail);
  // The PNG bytes are passed with their length because they may contain zero bytes, which would
  // cut a plain C string short. The ID is kept in the item too, since the item in memory is what
  // PrepareImageForDevice receives.
  item.ThumbnailID = Main().AddThumbnail(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         static_cast<uint32_t>(bytes.size()), 1);
  ASSERT_GT(item.ThumbnailID, 0);
  Main().SetItemThumbnail(item.ID, item.Type, item.ThumbnailID);
  for (const int type : {12, 11}) {  // any kind of file: its thumbnail as the device takes it (kind 13)
    SCOPED_TRACE(type);
    item.Type = type;
    outputs.clear();
    // Clears what the previous pass left. Otherwise the second type would find the "kept" file
    // under the same name, and nothing would be made for it.
    vxmtest::RemoveTree(folder);
    CDBFuncs::PrepareImageForDevice(item, *device, nullptr, &transcoder, &devices);
    ASSERT_EQ(CDBFuncs::FindTranscodedFiles(item.ID, folder, outputs), 1u);
    EXPECT_EQ(vxm::FileName(outputs[0]), std::to_string(item.ID) + "-13.vxmt");
    // The thumbnail went in as a PNG, so a JPEG start marker shows that it was converted and not
    // just copied.
    EXPECT_EQ(vxmtest::ReadFile(outputs[0]).substr(0, 2), "\xFF\xD8");  // a JPEG
    // A second call finds the output and makes nothing.
    vxmtest::WriteFile(outputs[0], "kept");
    CDBFuncs::PrepareImageForDevice(item, *device, nullptr, &transcoder, &devices);
    // Making the picture again would have replaced this text with JPEG bytes.
    EXPECT_EQ(vxmtest::ReadFile(outputs[0]), "kept");
  }
}

}  // namespace

namespace {

// A hierarchical tree limited to music (a first top-level chain of its own),
// then levels Genre and Artist, with generated folders in two branches.
TEST_F(LibraryEditsTest, GeneratedFoldersFollowARenamedOrMergedValue) {
  const int64_t tree = AddFolder(1, "By genre", 31, 7);
  CDB::CriteriaList rules;
  // Builds one criterion. The last argument marks a criterion that makes a level of folders; the
  // limiting ones pass false.
  auto rule = [](int type, int operand, int64_t value, bool folders) {
    auto r = std::make_unique<CDBCriteria>();
    r->Type = type;
    r->Operand = operand;
    r->NumericValue = value;
    r->RelationSibling = 1;
    r->Folders = folders;
    return r;
  };
  rules.push_back(rule(0, 0, 0, false));
  // A child criterion hangs below its parent, while entries of the list stand side by side. The
  // music limit is thus one chain, and genre with artist below it is the second.
  rules[0]->FirstChild = rule(1, 1, 10, false);
  rules.push_back(rule(3, 3, 0, true));
  rules[1]->FirstChild = rule(4, 3, 0, true);
  Main().AddCriteriaList(rules, tree);
  std::map<std::string, int64_t> ids;
  for (const char* genre : {"Rock", "Jazz"}) {
    const int64_t g = ids[genre] = AddFolder(tree, genre, 31, 8);
    for (const char* artist : {"Ann", "Bob"}) ids[std::string(genre) + "/" + artist] = AddFolder(g, artist, 31, 8);
  }
  // A folder under Jazz/Bob, there to show that removing a merged folder also removes what lies
  // beneath it.
  const int64_t album = AddFolder(ids["Jazz/Bob"], "Live", 31, 8);
  auto titles = [&](int64_t parent) {
    return Text(Main(), "SELECT group_concat(Title) FROM (SELECT Title FROM Folders WHERE ParentID=" +
                            std::to_string(parent) + " ORDER BY ID)");
  };

  std::vector<CDB::SMetadataFolderChange> changes;
  // "ann" has to match the stored "Ann", so case is ignored. The artist appears under Rock and
  // under Jazz, which makes 2 changes.
  EXPECT_EQ(Main().UpdateMetadataFolders("ann", "Anna", kMetadataArtist, false, changes), 2u);
  EXPECT_EQ(titles(ids["Rock"]), "Anna,Bob");
  EXPECT_EQ(titles(ids["Jazz"]), "Anna,Bob");
  EXPECT_EQ(changes[1].parentId, ids["Jazz"]);
  EXPECT_FALSE(changes[1].removed);

  changes.clear();
  // With true the value was merged into "Anna", which both branches already have. Each "Bob" is
  // therefore removed and not renamed, as a rename would leave two folders titled "Anna" side by
  // side.
  EXPECT_EQ(Main().UpdateMetadataFolders("Bob", "Anna", kMetadataArtist, true, changes), 2u);
  EXPECT_EQ(titles(ids["Rock"]), "Anna");
  EXPECT_EQ(titles(ids["Jazz"]), "Anna");
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(album)), 0);
  EXPECT_TRUE(changes[0].removed);
  // Both parents changed twice, by the rename and by the merge, yet each is listed once.
  EXPECT_EQ(Column(Helper(), "SELECT FolderID FROM UpdateIDs ORDER BY FolderID"),
            (std::vector<int64_t>{std::min(ids["Rock"], ids["Jazz"]), std::max(ids["Rock"], ids["Jazz"])}));

  // The top level, and a kind the tree has no level for.
  changes.clear();
  EXPECT_EQ(Main().UpdateMetadataFolders("Rock", "Rock & Roll", kMetadataGenre, false, changes), 1u);
  EXPECT_EQ(titles(tree), "Rock & Roll,Jazz");
  // "Jazz" is still a folder title here, but on the genre level. Matching goes by the kind of
  // value as well as the text, so an album of that name changes nothing.
  EXPECT_EQ(Main().UpdateMetadataFolders("Jazz", "x", kMetadataAlbum, false, changes), 0u);
}

}  // namespace
