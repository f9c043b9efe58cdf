// Browse and Search through the device host over real HTTP (curl) against a
// library: paging, the answer size limit, special ids of the Samsung and
// Windows Media families, bookmarks and searches.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "kit/Result.h"
#include "kit/UpnpTestDevice.h"
#include "server/BrowseFacts.h"
#include "server/DBMediaServer.h"
#include "server/GoldenFiles.h"
#include "server/ServerTestEnv.h"
#include "server/SoapClient.h"

namespace {

// The criteria go into the XML as they are, so a caller writes quotes as &quot;. The page is
// fixed: from the first match, at most 10, with no sort order asked for.
std::string SearchArgs(const std::string& id, const std::string& criteria) {
  return "<ContainerID>" + id + "</ContainerID><SearchCriteria>" + criteria + "</SearchCriteria><Filter>*</Filter>"
         "<StartingIndex>0</StartingIndex><RequestedCount>10</RequestedCount><SortCriteria></SortCriteria>";
}

// SetUp prepares the library and the definitions but starts no server, so each test first writes
// its rows and then calls StartServer. Cd needs that call too, because it builds its address from
// base and server->uuid.
class SoapBrowseTest : public CServerTest {
protected:
  void SetUp() override {
    CServerTest::SetUp();
    // An ASSERT that fails in the base SetUp returns only from that function, so the failure has
    // to be asked for here before going on.
    if (HasFatalFailure())
      return;
    VXM_REQUIRE_NETNS();
  }
  void TearDown() override {
    // The server works with *devices and the library, so it goes before the base class takes the
    // fixture down.
    server.reset();
    CServerTest::TearDown();
  }
  void StartServer() {
    server = std::make_unique<CDBMediaServer>(upnptest::FastOptions(vxmtest::kAddrA), *devices, "Test", CUuid::Generate());
    ASSERT_EQ(server->Start(), KIT_SUCCESS);
    // The port is read after Start has succeeded. The address ends without a slash, since Cd
    // begins its path with one.
    base = "http://" + std::string(vxmtest::kAddrA) + ":" + std::to_string(server->Port());
  }
  // The family becomes the User-Agent "Family/<family>", which picks the definition whose pattern
  // matches it; "generic" is the definition with ID "0". The arguments are ready XML and are
  // passed on unchanged.
  servertest::SSoapAnswer Cd(const std::string& action, const std::string& args, const std::string& family = "generic") {
    return servertest::Call(base, "/" + server->uuid + "/ContentDirectory/control.xml",
                            CMediaServerBase::kContentDirectoryType, action, args, "Family/" + family, Root());
  }
  // A folder of `count` music tracks in one transaction.
  int64_t BigFolder(int count) {
    const int64_t folder = AddFolder(1, "Big");
    // Outside a transaction SQLite commits each statement on its own, and one track takes several.
    // Other connections see the rows only after the COMMIT.
    Exec("BEGIN");
    // The & and the <more> in the titles must be escaped in the DIDL and again when that is put
    // into the SOAP answer, which gives ExpectWellFormed something to catch.
    for (int i = 0; i < count; ++i) AddMusic(folder, "Track " + std::to_string(i) + " & <more>");
    Exec("COMMIT");
    return folder;
  }
  // An object id is a path of number and type pairs behind a leading 0: folder 57 is "0I57I30",
  // where 30 is the default type of AddFolder. An item in it appends its own pair, as in
  // "0I57I30I9I10" for music file 9 and I11 for a video.
  static std::string Id(int64_t folder) { return "0I" + std::to_string(folder) + "I30"; }
  void ExpectWellFormed(const servertest::SSoapAnswer& answer) {
    EXPECT_EQ(servertest::XmlLint(answer.body, Root()), 0);
    // Result is an XML document carried as text inside the envelope. The envelope can be well
    // formed while this inner document is not, so it is checked separately.
    EXPECT_EQ(servertest::XmlLint(answer.Arg("Result"), Root()), 0);
  }

  std::unique_ptr<CDBMediaServer> server;
  std::string base;
};

TEST_F(SoapBrowseTest, PagesOfAThousandChildren) {
  const int64_t folder = BigFolder(1000);
  StartServer();
  // Starts at child 100 and asks for 50, a page from the middle, so NumberReturned and
  // TotalMatches have to differ.
  auto page = Cd("Browse", servertest::Browse(Id(folder), "BrowseDirectChildren", 100, 50));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Arg("NumberReturned"), "50");
  EXPECT_EQ(page.Arg("TotalMatches"), "1000");
  EXPECT_EQ(page.Arg("UpdateID"), std::to_string(folder));
  ExpectWellFormed(page);
  // The whole folder does not fit into one answer for a definition with the limit.
  auto all = Cd("Browse", servertest::Browse(Id(folder), "BrowseDirectChildren", 0, 0));
  // A requested count of 0 asks for all children. The size limit cuts the list somewhere between
  // 50 and 1000, while TotalMatches stays at 1000, which tells a client to go on from the number
  // returned.
  const int returned = std::atoi(all.Arg("NumberReturned").c_str());
  EXPECT_GT(returned, 50);
  EXPECT_LT(returned, 1000);
  EXPECT_EQ(all.Arg("TotalMatches"), "1000");
  EXPECT_LE(all.Arg("Result").size(), CDBMediaServerDelegate::kSoapLimit);
  ExpectWellFormed(all);
  auto meta = Cd("Browse", servertest::Browse(Id(folder), "BrowseMetadata", 0, 0));
  EXPECT_NE(meta.Arg("Result").find("childCount=\"1000\""), std::string::npos);
}

// The same fixture with one more attribute in every definition. CServerTest::SetUp calls
// ExtraAdvanced while it writes the definition file, so the override takes effect before the
// definitions are loaded; the sony one then reads type="sony" nosoaplimit="1".
class SoapNoLimitTest : public SoapBrowseTest {
protected:
  std::string ExtraAdvanced() const override { return "nosoaplimit=\"1\""; }
};

TEST_F(SoapNoLimitTest, NoSoapLimitReturnsEverything) {
  const int64_t folder = BigFolder(400);
  StartServer();
  auto all = Cd("Browse", servertest::Browse(Id(folder), "BrowseDirectChildren", 0, 0));
  EXPECT_EQ(all.Arg("NumberReturned"), "400");
  // Proves that 400 tracks really exceed the limit. If they fitted below it, returning all of them
  // would say nothing about the attribute.
  EXPECT_GT(all.Arg("Result").size(), CDBMediaServerDelegate::kSoapLimit);
  ExpectWellFormed(all);
}

TEST_F(SoapBrowseTest, SamsungSpecialIdsAndBookmark) {
  const int64_t videoRoot = Db().GetFolderIDBySubtype(1);
  ASSERT_GT(videoRoot, 1);
  const int64_t video = AddVideo(videoRoot, "Film");
  StartServer();
  // "V_T" is no path of numbers but an id that the Samsung family may send. It lists the video
  // folder, and the items name that folder's ordinary id as their parent.
  auto roots = Cd("Browse", servertest::Browse("V_T", "BrowseDirectChildren", 0, 10), "samsung");
  const std::string result = roots.Arg("Result");
  EXPECT_NE(result.find("parentID=\"" + Id(videoRoot) + "\""), std::string::npos) << result;
  EXPECT_NE(result.find("xmlns:sec="), std::string::npos);
  ExpectWellFormed(roots);
  // For this family "1" lists the top containers, and the video folder has to be among them under
  // its ordinary id.
  auto top = Cd("Browse", servertest::Browse("1", "BrowseDirectChildren", 0, 10), "samsung");
  EXPECT_NE(top.Arg("Result").find("id=\"" + Id(videoRoot) + "\""), std::string::npos);

  const std::string itemId = Id(videoRoot) + "I" + std::to_string(video) + "I11";
  auto mark = Cd("X_SetBookmark", "<ObjectID>" + itemId + "</ObjectID><PosSecond>42</PosSecond>"
                 "<CategoryType>1</CategoryType><RID>0</RID>", "samsung");
  EXPECT_EQ(mark.status, 200);
  EXPECT_EQ(mark.errorCode, 0);
  // Reads the bookmark back through a separate request, so it must have been stored with the item.
  auto meta = Cd("Browse", servertest::Browse(itemId, "BrowseMetadata", 0, 0), "samsung");
  // The closing tag is part of the pattern, so the position has to be the last entry and exactly
  // 42; 420 would not match.
  EXPECT_NE(meta.Arg("Result").find(",BM=42</sec:dcmInfo>"), std::string::npos) << meta.Arg("Result");
  const std::string features = Cd("X_GetFeatureList", "", "samsung").Arg("FeatureList");
  EXPECT_NE(features.find("<container id=\"" + Id(videoRoot) + "\" type=\"object.item.videoItem\"/>"),
            std::string::npos);
  // FeatureList is, like Result, an XML document carried as text, hence a check of its own.
  EXPECT_EQ(servertest::XmlLint(features, Root()), 0);
}

// A bookmark names a file of the library and holds what a position needs; a
// client sends at most 20 in 10 seconds.
TEST_F(SoapBrowseTest, BookmarksNameAFileHoldAPositionAndComeAtABoundedRate) {
  const int64_t videoRoot = Db().GetFolderIDBySubtype(1);
  const std::string itemId = Id(videoRoot) + "I" + std::to_string(AddVideo(videoRoot, "Film")) + "I11";
  StartServer();
  auto mark = [&](const std::string& id, const std::string& position, const std::string& rid) {
    return Cd("X_SetBookmark", "<ObjectID>" + id + "</ObjectID><PosSecond>" + position +
                                   "</PosSecond><CategoryType>1</CategoryType><RID>" + rid + "</RID>",
              "samsung");
  };
  // Far longer than any real id or RID. It is used once as the RID and once as the tail of a valid
  // object id.
  const std::string big(180 * 1024, 'x');
  // An id that names no file gives 701 (no such object), a bad value gives 402 (invalid
  // arguments). 4294967296 is 2^32, one more than a ui4 holds. The valid id with the long tail
  // expects 402 and not 701, so its length counts before the question whether it names an object.
  const struct {
    std::string id, position, rid;
    int error;
  } cases[] = {
      {itemId, "42", "0", 0},
      {"0I999999I11", "42", "0", 701},  // no such file
      {Id(videoRoot), "42", "0", 701},  // a folder
      {"zzz", "42", "0", 701},
      {"", "42", "0", 701},
      {itemId, "forty", "0", 402},
      {itemId, "-1", "0", 402},
      {itemId, "4294967296", "0", 402},
      {itemId, "42", big, 402},
      {itemId + big, "42", "0", 402},
  };
  // Taken before the first call, so the time measured below covers all 25 calls.
  const auto start = std::chrono::steady_clock::now();
  for (const auto& c : cases) {
    auto answer = mark(c.id, c.position, c.rid);
    // Id and body are cut for the message because one of the ids is over 180 KB long.
    EXPECT_EQ(answer.errorCode, c.error) << c.id.substr(0, 40) << " " << c.position << "\n" << answer.body.substr(0, 400);
    EXPECT_EQ(servertest::XmlLint(answer.body, Root()), 0);
  }
  // Only the first case may leave a row; the nine refused ones store nothing.
  EXPECT_EQ(Number("SELECT count(*) FROM AuxFileData"), 1);
  // The stored parts together hold the item id and 4 characters more, the length of "42", "1" and
  // "0" together.
  EXPECT_EQ(Number("SELECT length(DataA)+length(DataB)+length(DataC)+length(DataD) FROM AuxFileData"),
            static_cast<int64_t>(itemId.size() + 4));
  int refused = 0;
  // The ten calls above count towards the rate, the refused ones included: 10 + 15 = 25, of which
  // 20 pass, so the last 5 get 501.
  for (int i = 0; i < 15; ++i) refused += mark(itemId, std::to_string(i), "0").errorCode == 501;
  // 25 in all: 20 pass within one window (when the machine was quick enough to stay in it).
  if (std::chrono::steady_clock::now() - start < std::chrono::seconds(9)) {
    EXPECT_EQ(refused, 5);
  }
}

// An item whose date is unknown (the stored zero or NULL) carries no dc:date;
// Python's XML parser reads each item's date from the answer.
TEST_F(SoapBrowseTest, UnknownDatesAreLeftOut) {
  const int64_t folder = AddFolder(1, "Tunes");
  // AddMusic gives every track a date, so the zero and the NULL have to be set afterwards.
  Set(AddMusic(folder, "Dated"), "DateCreated=45000.5");
  Set(AddMusic(folder, "Zero"), "DateCreated=0");
  Set(AddMusic(folder, "Null"), "DateCreated=NULL");
  StartServer();
  auto answer = Cd("Browse", servertest::Browse(Id(folder), "BrowseDirectChildren", 0, 10));
  ExpectWellFormed(answer);
  // The script reads the DIDL from a file named on its command line, which avoids quoting the XML
  // for the shell.
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "didl.xml", answer.Arg("Result")));
  const std::string dates = vxmtest::CommandOutput(
      "python3 -c \"import sys, xml.etree.ElementTree as ET\n"
      "ns = {'d': 'urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/', 'dc': 'http://purl.org/dc/elements/1.1/'}\n"
      "items = ET.parse(sys.argv[1]).getroot().iterfind('d:item', ns)\n"
      "for line in sorted(i.findtext('dc:title', namespaces=ns) + ' ' + i.findtext('dc:date', 'none', ns) "
      "for i in items): print(line)\" '" +
      Root() + "didl.xml'");
  // DateCreated counts days from 1899-12-30: 45000 is 2023-03-15 and the .5 is noon. The script
  // sorts its lines and prints "none" for a missing dc:date, so the order of the answer doesn't
  // matter.
  EXPECT_EQ(dates, "Dated 2023-03-15T12:00:00Z\nNull none\nZero none\n") << answer.Arg("Result");
}

// The answers keep what they read of the settings and folders between
// requests: a commit by another connection (the manager's) is seen by the next one.
TEST_F(SoapBrowseTest, SettingsAndFolderOrderChangedBetweenAnswersAreSeen) {
  const int64_t folder = AddFolder(1, "Tunes");
  Exec("BEGIN");
  for (int i = 0; i < 12; ++i) AddMusic(folder, "Track " + std::to_string(i));
  // The only track whose play count is set here; its title shows whether the counter setting is in
  // effect.
  Set(AddMusic(folder, "Played"), "PlayCount=2");
  Exec("COMMIT");
  StartServer();
  // Lists the titles in the order of the answer. The tag is 10 characters long, so a title starts
  // at + 10 and runs to the next '<'. Asking for 20 gets all 13 tracks in one page.
  auto titles = [&] {
    const std::string didl = Cd("Browse", servertest::Browse(Id(folder), "BrowseDirectChildren", 0, 20)).Arg("Result");
    std::vector<std::string> found;
    for (size_t at = didl.find("<dc:title>"); at != std::string::npos; at = didl.find("<dc:title>", at + 1))
      found.push_back(didl.substr(at + 10, didl.find('<', at + 10) - at - 10));
    return found;
  };
  CDBConfig* config = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(config && config->IsOpen());
  // The last row goes back to 0, so that turning the counter off again has to be noticed as well
  // as turning it on.
  const struct {
    int setting;
    const char* title;
  } counters[] = {{0, "Played"}, {1, "* Played"}, {2, "Played (2)"}, {0, "Played"}};
  for (const auto& counter : counters) {
    ASSERT_EQ(CDBFuncs::SQLExecute(config->Handle(),
                                   ("UPDATE Config SET ShowPlayCounter=" + std::to_string(counter.setting)).c_str()),
              SQLITE_DONE);
    const std::vector<std::string> listed = titles();
    EXPECT_TRUE(std::find(listed.begin(), listed.end(), counter.title) != listed.end())
        << "ShowPlayCounter=" << counter.setting << " lists no \"" << counter.title << "\"";
  }
  // The folder's sort order as it is set now (19: by title).
  Exec("UPDATE Folders SET SortAttribute=19, SortAscending=1 WHERE ID=" + std::to_string(folder));
  const std::vector<std::string> fixed = titles();
  // A repeated request without any change between must give the same order.
  EXPECT_EQ(titles(), fixed);
  ASSERT_EQ(fixed.size(), 13u);
  // The counter setting is back at 0, so the title is plain, and "Played" sorts before every
  // "Track ...".
  EXPECT_EQ(fixed.front(), "Played");
  Exec("UPDATE Folders SET SortAscending=0 WHERE ID=" + std::to_string(folder));
  // All 13 titles differ, so descending order is the exact reverse of ascending.
  EXPECT_EQ(titles(), std::vector<std::string>(fixed.rbegin(), fixed.rend()));
  // A folder made shuffled is shuffled again by each first page.
  Exec("UPDATE Folders SET SortAttribute=201 WHERE ID=" + std::to_string(folder));
  std::vector<std::string> previous = titles();
  int changes = 0;
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::string> next = titles();
    changes += next != previous;
    previous = next;
  }
  // A shuffle may repeat the previous order by chance. With 13 tracks there are 6227020800 orders,
  // so one repeat in three is tolerated and two would point to an order that was kept.
  EXPECT_GE(changes, 2);
  // Whether a device has per-file choices, as the pages ask it.
  CBrowseFacts facts;
  EXPECT_FALSE(facts.HasForcedFiles(Db(), 7));
  // Asked twice before the row exists, so that an answer kept from the first call is in place when
  // the INSERT makes it outdated.
  EXPECT_FALSE(facts.HasForcedFiles(Db(), 7));
  Exec("INSERT INTO ForcedFile (FileID,DeviceID) VALUES(1,7)");
  EXPECT_TRUE(facts.HasForcedFiles(Db(), 7));
  // The new row is for device 7 only; the answer must not spread to another device.
  EXPECT_FALSE(facts.HasForcedFiles(Db(), 8));
}

TEST_F(SoapBrowseTest, WindowsMediaSpecialIds) {
  const int64_t videoRoot = Db().GetFolderIDBySubtype(1);
  AddVideo(videoRoot, "Film");
  const int64_t music = AddFolder(1, "Tunes");
  AddMusic(music, "Song");
  StartServer();
  // "2" stands for the video folder with this family; as with the Samsung ids, the items carry the
  // folder's ordinary id as parent.
  auto videos = Cd("Browse", servertest::Browse("2", "BrowseDirectChildren", 0, 10), "microsoft");
  EXPECT_NE(videos.Arg("Result").find("parentID=\"" + Id(videoRoot) + "\""), std::string::npos) << videos.body;
  auto allMusic = Cd("Browse", servertest::Browse("4", "BrowseDirectChildren", 0, 10), "microsoft");
  // The library also holds a video, so a total of 1 shows that "4" lists music alone.
  EXPECT_EQ(allMusic.Arg("TotalMatches"), "1");
  EXPECT_NE(allMusic.Arg("Result").find("<dc:title>Song</dc:title>"), std::string::npos);
  // "4" can be listed but is no object with metadata of its own.
  EXPECT_EQ(Cd("Browse", servertest::Browse("4", "BrowseMetadata", 0, 0), "microsoft").errorCode, 701);
}

TEST_F(SoapBrowseTest, SearchByClassAndArtist) {
  const int64_t folder = AddFolder(1, "Tunes");
  const int64_t a = AddMusic(folder, "By Singer");
  AddMetadata(a, 4, "Singer");
  // This track matches the class but not the artist, and the video below matches neither, so both
  // halves of the criteria are put to the test.
  AddMetadata(AddMusic(folder, "By Other"), 4, "Other");
  AddVideo(folder, "Film");
  StartServer();
  const std::string criteria = "upnp:class derivedfrom &quot;object.item.audioItem&quot; and upnp:artist = &quot;Singer&quot;";
  auto found = Cd("Search", "<ContainerID>0</ContainerID><SearchCriteria>" + criteria +
                  "</SearchCriteria><Filter>*</Filter><StartingIndex>0</StartingIndex><RequestedCount>10"
                  "</RequestedCount><SortCriteria>+dc:title</SortCriteria>");
  EXPECT_EQ(found.status, 200) << found.body;
  ExpectWellFormed(found);
  // The answer holds what the library's search holds.
  CDB::FolderList folders;
  CDB::FileList files;
  uint32_t total = 0;
  std::string upnpClass;
  auto client = Client("generic");
  // The same criteria with plain quotes, since no XML lies between here and the library. Totals
  // and counts of the SOAP answer are compared with this result.
  Db().GetItems("0", folders, files, total, 0, 10, client.get(), 0, upnpClass,
                "upnp:class derivedfrom \"object.item.audioItem\" and upnp:artist = \"Singer\"");
  EXPECT_EQ(found.Arg("TotalMatches"), std::to_string(total));
  EXPECT_EQ(found.Arg("NumberReturned"), std::to_string(files.size() + folders.size()));
  const std::string result = found.Arg("Result");
  EXPECT_NE(result.find("By Singer"), std::string::npos);
  EXPECT_EQ(result.find("Film"), std::string::npos);
  // Criteria without a class search every media file.
  auto titled = Cd("Search", SearchArgs("0", "dc:title contains &quot;Singer&quot;"));
  ExpectWellFormed(titled);
  EXPECT_EQ(titled.Arg("TotalMatches"), "1") << titled.body;
  EXPECT_NE(titled.Arg("Result").find("<dc:title>By Singer</dc:title>"), std::string::npos);
  // Finds the video that the search by audio class above left out.
  EXPECT_EQ(Cd("Search", SearchArgs("0", "dc:title = &quot;Film&quot;")).Arg("TotalMatches"), "1");
  // A single word without operator and value is no valid criterion, which gives 708.
  EXPECT_EQ(Cd("Search", "<ContainerID>0</ContainerID><SearchCriteria>Unknownfieldname</SearchCriteria><Filter>*"
                         "</Filter><StartingIndex>0</StartingIndex><RequestedCount>1</RequestedCount><SortCriteria>"
                         "</SortCriteria>").errorCode, 708);
}

TEST_F(SoapBrowseTest, ErrorsAsFaultsAndTheNextRequestAnswered) {
  StartServer();
  EXPECT_EQ(Cd("Browse", servertest::Browse("zzz", "BrowseMetadata", 0, 1)).errorCode, 701);
  EXPECT_EQ(Cd("Browse", servertest::Browse("0I999999I30", "BrowseMetadata", 0, 1)).errorCode, 701);
  // "Browse" is the name of the action and not a value of the browse flag, so the argument is
  // invalid.
  EXPECT_EQ(Cd("Browse", servertest::Browse("0", "Browse", 0, 1)).errorCode, 402);
  // The last argument is the sort criteria; "title" lacks the sign and the prefix of "+dc:title"
  // and is refused with 709.
  EXPECT_EQ(Cd("Browse", servertest::Browse("0", "BrowseMetadata", 0, 1, "*", "title")).errorCode, 709);
  // An empty id means the root. This call also shows that the server still answers after the four
  // faults.
  auto root = Cd("Browse", servertest::Browse("", "BrowseMetadata", 0, 1));
  EXPECT_EQ(root.status, 200);
  EXPECT_NE(root.Arg("Result").find("<container id=\"0\""), std::string::npos) << root.body;
}

TEST_F(SoapBrowseTest, ActionsTheServiceDoesNotDescribeReachNoHandler) {
  const int64_t videoRoot = Db().GetFolderIDBySubtype(1);
  const std::string itemId = Id(videoRoot) + "I" + std::to_string(AddVideo(videoRoot, "Film")) + "I11";
  StartServer();
  const std::string mark =
      "<ObjectID>" + itemId + "</ObjectID><PosSecond>42</PosSecond><CategoryType>1</CategoryType><RID>0</RID>";
  const std::pair<std::string, std::string> calls[] = {
      {"Browse", servertest::Browse("0", "BrowseDirectChildren", 0, 10)}, {"X_SetBookmark", mark}};
  for (const auto& [action, args] : calls) {
    // Path and service type both name the ConnectionManager, while the two actions belong to the
    // ContentDirectory.
    auto answer = servertest::Call(base, "/" + server->uuid + "/ConnectionManager/control.xml",
                                   CMediaServerBase::kConnectionManagerType, action, args, "Family/samsung", Root());
    EXPECT_EQ(answer.status, 200) << action;
    // The fault arrives with HTTP status 200, so the error code is what tells a refusal from an
    // answer; 401 means invalid action.
    EXPECT_EQ(answer.errorCode, 401) << action << "\n" << answer.body;
    EXPECT_EQ(answer.body.find(action + "Response"), std::string::npos) << answer.body;
    EXPECT_EQ(servertest::XmlLint(answer.body, Root()), 0) << action;
  }
  EXPECT_EQ(Number("SELECT count(*) FROM AuxFileData"), 0);
  // The ContentDirectory, which describes both, answers them.
  auto browse = Cd(calls[0].first, calls[0].second, "samsung");
  EXPECT_EQ(browse.errorCode, 0) << browse.body;
  EXPECT_FALSE(browse.Arg("NumberReturned").empty());
  EXPECT_EQ(Cd(calls[1].first, calls[1].second, "samsung").errorCode, 0);
  // The same call now stores its row, so the zero above was due to the refusal and not to bad
  // arguments.
  EXPECT_EQ(Number("SELECT count(*) FROM AuxFileData"), 1);
}

TEST_F(SoapBrowseTest, UpdateIdIsAlwaysAUi4) {
  const int64_t folder = AddFolder(1, "Tunes");
  const std::string file = std::to_string(AddMusic(folder, "Song"));
  StartServer();
  const std::string criteria = "upnp:class derivedfrom &quot;object.item&quot;";
  // 4294967295 is the largest ui4, and listing the children of that number succeeds even though no
  // such folder was made. 4294967296 is one more and would become 0 if cut to 32 bits, so it is
  // refused, also when it is only the parent in the path of an existing item. Letters and negative
  // numbers are refused likewise.
  struct Case {
    const char* flag;  // nullptr: Search
    std::string id;
    int error;
    // Empty for the refused ids, as a fault carries no UpdateID.
    std::string updateId;
  } cases[] = {
      // A container's own number, an item's parent's (a top-level item's own), 1 for the children of the root.
      {"BrowseMetadata", Id(folder) + "I" + file + "I10", 0, std::to_string(folder)},
      {"BrowseMetadata", "0I" + file + "I10", 0, file},
      {"BrowseMetadata", Id(folder), 0, std::to_string(folder)},
      {"BrowseMetadata", "0", 0, "0"},
      {"BrowseDirectChildren", Id(folder), 0, std::to_string(folder)},
      {"BrowseDirectChildren", "0", 0, "1"},
      {"BrowseDirectChildren", "0I4294967295I30", 0, "4294967295"},
      {nullptr, Id(folder), 0, std::to_string(folder)},
      // Numbers that no library row carries name no object.
      {"BrowseMetadata", "aIbI" + file + "I10", 701, ""},
      {"BrowseMetadata", "-7I" + file + "I10", 701, ""},
      {"BrowseMetadata", "0I4294967296I30I" + file + "I10", 701, ""},
      {"BrowseMetadata", "0I4294967296I30", 701, ""},
      {"BrowseDirectChildren", "0I99999999999I30", 701, ""},
      {"BrowseDirectChildren", "0I9223372036854775807I30", 701, ""},
      {"BrowseDirectChildren", "0I4294967296I30", 701, ""},
      {"BrowseDirectChildren", "-5I30", 701, ""},
      {nullptr, "0I99999999999I30", 701, ""},
      {nullptr, "-3I30", 701, ""},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.flag ? c.flag : "Search") + " " + c.id;
    auto answer = c.flag ? Cd("Browse", servertest::Browse(c.id, c.flag, 0, 10))
                         : Cd("Search", SearchArgs(c.id, criteria));
    EXPECT_EQ(answer.errorCode, c.error) << name << "\n" << answer.body;
    EXPECT_EQ(answer.Arg("UpdateID"), c.updateId) << name;
  }
}

TEST_F(SoapBrowseTest, AnItemListsNoObjects) {
  const int64_t folder = AddFolder(1, "Tunes");
  // A music item addressed through its folder, used as if it were a container.
  const std::string item = Id(folder) + "I" + std::to_string(AddMusic(folder, "Song")) + "I10";
  StartServer();
  const std::pair<std::string, std::string> calls[] = {
      {"Browse", servertest::Browse(item, "BrowseDirectChildren", 0, 10)},
      {"Search", SearchArgs(item, "upnp:class derivedfrom &quot;object.item&quot;")},
  };
  for (const auto& family : {"generic", "sony"}) {
    for (const auto& [action, args] : calls) {
      auto answer = Cd(action, args, family);
      EXPECT_EQ(answer.status, 200) << action << "\n" << answer.body;
      EXPECT_EQ(answer.errorCode, 0) << action;
      // An empty list still needs all three numbers as valid ui4 values. The UpdateID only has to
      // parse; its value is left open here.
      for (const char* name : {"NumberReturned", "TotalMatches", "UpdateID"}) {
        uint32_t value = 0;
        EXPECT_TRUE(CMediaServerBase::ParseUi4(answer.Arg(name), value)) << action << " " << name;
      }
      EXPECT_EQ(answer.Arg("NumberReturned"), "0") << action;
      EXPECT_EQ(answer.Arg("TotalMatches"), "0") << action;
      const std::string result = answer.Arg("Result");
      // rfind with position 0 looks only at the start of the text, so the result has to begin with
      // the DIDL-Lite element: an empty list is still a document and not an empty string.
      EXPECT_EQ(result.rfind("<DIDL-Lite ", 0), 0u) << result;
      EXPECT_EQ(result.find("<item"), std::string::npos) << result;
      ExpectWellFormed(answer);
    }
  }
}

}  // namespace
