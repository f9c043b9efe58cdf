// DIDL-Lite objects per client family and filter, against golden fragments,
// and envelopes that a strict parser reads.
#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string_view>

#include "core/devices/DevicesFormatChoice.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/DBObjectID.h"
#include "core/library/ItemTypes.h"
#include "core/library/TranscodedOutputs.h"
#include "kit/Didl.h"
#include "server/DBMediaServerDelegate.h"
#include "server/GoldenFiles.h"
#include "server/MediaObjectText.h"
#include "server/ServerTestEnv.h"

namespace {

using Settings = CDBMediaServerDelegate::CPageSettings;

// Builds DIDL-Lite text for a small library and compares it with golden files, fixed strings or a
// second way of building it. The fixture fills one folder with a song, a video and a picture;
// Fragments and Durations then load the records by id, pass them through the delegate for one
// client family and collect what ToDidl appends. Whole envelopes also go through an XML parser.
// The mask tests at the end need no library and call CDidl directly.
class DidlGoldenTest : public CServerTest {
protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);  // the Samsung creation date is local time
    tzset();
    CServerTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // code below would go on with a half-built environment.
    if (HasFatalFailure())
      return;
    delegate = std::make_unique<CDBMediaServerDelegate>(*devices);
    folder = AddFolder(1, "Music & <Stuff>");
    // The titles of folder, song and album carry quotes, ampersands and angle brackets, so the
    // golden files cover escaping as well.
    music = AddMusic(folder, "Song \"One\" & 'Two'");
    AddMetadata(music, 5, "Band");
    AddMetadata(music, 4, "Singer");
    AddMetadata(music, 15, "Writer");
    AddMetadata(music, 3, "Rock");
    AddMetadata(music, 6, "Album <1>");
    Set(music, "PlayCount=2,Rating=4,Description='Liner notes'");
    video = AddVideo(folder, "film");
    Db().AddExternalFile(video, 1, "/media/film.srt");
    Db().AddExternalFile(video, 512, "/media/film.idx");
    photo = AddPicture(folder, "Holiday");
    Set(photo, "ThumbnailID=5");
    Exec("UPDATE Folders SET ThumbnailID=6 WHERE ID=" + std::to_string(folder));
  }

  // The four objects of `family` under `filter`, one per line.
  std::string Fragments(const std::string& family, const std::string& filter) {
    // Builds a full page for one client without header or footer. ToDidl appends to `out`, so the
    // objects line up in a fixed order: music, video, photo, then the folder itself.
    auto client = Client(family);
    const CHttpRequest request = Request();
    const uint32_t mask = CDidl::FilterToMask(filter);
    std::string out;
    CDBObjectID id;
    // The items are built as children of the test folder; the folder further down gets the root id
    // as its parent. EXPECT is used because fatal assertions need a function that returns void.
    EXPECT_TRUE(id.Parse("0I" + std::to_string(folder) + "I30"));
    for (int64_t fileId : {music, video, photo}) {
      std::unique_ptr<CDBItemFile> file;
      EXPECT_TRUE(Db().GetItemFile(fileId, file));
      CDBForcedFile forced;
      forced.FileID = fileId;
      delegate->BuildFromItemFile(*file, request, id, *client, forced, Settings(0))->ToDidl(mask, out);
      out += '\n';
    }
    std::unique_ptr<CDBItemFolder> record;
    EXPECT_TRUE(Db().GetItemFolder(folder, record, true, client.get()));
    CDBObjectID root;
    root.Parse("0");
    delegate->BuildFromContainer(*record, request, root, true, *client)->ToDidl(mask, out);
    return out + '\n';
  }

  // Sources without an end: online audio, a live stream the clients convert
  // and one they play as it is.
  void AddEndless() {
    // Kept out of SetUp, so the golden fragments see a folder with just its three plain files.
    radio = AddMusic(folder, "Radio");
    Set(radio, "Type=50,Subtype=18");
    live = AddVideo(folder, "Live");
    Set(live, "Type=60");
    liveNative = AddVideo(folder, "Live native");
    Set(liveNative, "Type=60");
    // Apart from the title, the height is all this fixture changes between the two live videos,
    // and it decides which one is sent unconverted.
    Exec("UPDATE FileStreams SET Height=1080 WHERE FileID=" + std::to_string(liveNative));
  }

  // The duration of each file's first resource for `family`, space-separated;
  // the records are only read.
  std::string Durations(const std::string& family, std::initializer_list<int64_t> files) {
    auto client = Client(family);
    CDBObjectID id;
    EXPECT_TRUE(id.Parse("0I" + std::to_string(folder) + "I30"));
    std::string out;
    for (int64_t fileId : files) {
      std::unique_ptr<CDBItemFile> file;
      EXPECT_TRUE(Db().GetItemFile(fileId, file));
      // A fixed length belongs in the answer only. If the builder wrote it into the record, the
      // comparison after ToDidl would fail.
      const int64_t stored = file->Duration;
      CDBForcedFile forced;
      std::string didl;
      delegate->BuildFromItemFile(*file, Request(), id, *client, forced, Settings(0))->ToDidl(CDidl::kAll, didl);
      EXPECT_EQ(file->Duration, stored);
      constexpr std::string_view kAttribute = "<res duration=\"";
      std::string duration = "-";
      // Finds the first resource that has duration as its first attribute and cuts out the text up
      // to the closing quote. With `<res duration="0:03:00.000"` the value starts 15 characters
      // after the match. A file without such a resource gives "-", which keeps the positions in
      // the list aligned.
      if (const size_t start = didl.find(kAttribute); start != std::string::npos) {
        const size_t from = start + kAttribute.size();
        duration = didl.substr(from, didl.find('"', from) - from);
      }
      out += (out.empty() ? "" : " ") + duration;
    }
    return out;
  }

  std::unique_ptr<CDBMediaServerDelegate> delegate;
  int64_t folder = 0, music = 0, video = 0, photo = 0;
  // These stay 0 until AddEndless has run, so a test must call it before using them.
  int64_t radio = 0, live = 0, liveNative = 0;
};

// The description is the one thing changed from the base fixture, so "generic" can give other
// durations here than in the base tests.
class DidlPs3Test : public DidlGoldenTest {
protected:
  std::string ExtraAdvanced() const override { return "description=\"ps3\""; }
};

TEST_F(DidlGoldenTest, FragmentsPerFamilyAndFilter) {
  // From everything, to title and bare resource, to a resource with its subtitle attribute, which
  // the video's two external files can fill.
  static constexpr const char* kFilters[] = {"*", "dc:title,res", "dc:title,res,res@pv:subtitleFileUri,upnp:searchClass"};
  for (const auto& family : servertest::kFamilies) {
    std::string text;
    for (const char* filter : kFilters) {
      const std::string fragments = Fragments(family.name, filter);
      text += std::string("== ") + filter + "\n" + fragments;
      // The fragments have no common root element, so a parser can read them only between header
      // and footer. The header depends on the client's type.
      const std::string envelope =
          CDBMediaServerDelegate::DidlHeader(Client(family.name)->Definition->Type) + fragments + CDidl::kFooter;
      EXPECT_EQ(servertest::XmlLint(envelope, Root()), 0) << family.name << " " << filter << "\n" << envelope;
    }
    // One golden file holds all three filters of a family, each under its "== " line.
    servertest::ExpectGolden(std::string(family.name) + ".didl", text);
  }
}

TEST_F(DidlGoldenTest, HostileTitlesStayWellFormed) {
  // Each string aims at a different break: markup characters, control characters that XML 1.0
  // forbids even when escaped, bytes that are not UTF-8, the end mark of a CDATA section, and
  // percent signs that would matter if a title were used as a format. The running number keeps the
  // titles distinct.
  const std::string hostile[] = {"a & b", "<script>", "quote \" and ' apostrophe", "ctl\x01\x02\x1f end",
                                 "bad \xff\xfe utf8 \xc3", "]]> cdata", "100% & more %s %n"};
  int64_t page = AddFolder(1, "Hostile");
  // One transaction for the hundred inserts spares SQLite a commit for each.
  Exec("BEGIN");
  for (int i = 0; i < 100; ++i) AddMusic(page, hostile[i % 7] + std::to_string(i));
  Exec("COMMIT");
  Exec("UPDATE Folders SET Title='x & <y> \x01' WHERE ID=" + std::to_string(page));
  auto client = Client("samsung");
  CDB::FolderList folders;
  CDB::FileList files;
  uint32_t total = 0;
  // The zeros set no limit here: all 100 files come back in one page.
  Db().GetItemsChildren(page, folders, files, total, 0, 0, client.get());
  ASSERT_EQ(files.size(), 100u);
  CDBObjectID id;
  ASSERT_TRUE(id.Parse("0I" + std::to_string(page) + "I30"));
  std::string didl = CDBMediaServerDelegate::DidlHeader(3);
  const CHttpRequest request = Request("evil\"host:80");
  for (auto& file : files) {
    CDBForcedFile forced;
    delegate->BuildFromItemFile(*file, request, id, *client, forced, Settings(2))->ToDidl(CDidl::kAll, didl);
  }
  didl += CDidl::kFooter;
  EXPECT_EQ(servertest::XmlLint(didl, Root()), 0);
  EXPECT_EQ(didl.find("evil"), std::string::npos);  // a Host header that is no host is not used
}

// A converted thumbnail that exists is announced with its size (the generic
// definition's size mode); before it is made, with none.
TEST_F(DidlGoldenTest, MadeThumbnailIsAnnouncedWithItsSize) {
  auto client = Client("generic");
  std::unique_ptr<CDBItemFile> file;
  ASSERT_TRUE(Db().GetItemFile(photo, file));
  CDBObjectID id;
  ASSERT_TRUE(id.Parse("0I" + std::to_string(folder) + "I30"));
  // Builds the item afresh on each call, so the answer reflects what is on disk at that moment. It
  // looks for the address ending in the photo's id and I13, then goes back to the nearest "<res "
  // to return that tag with its attributes. An empty string means no such resource.
  auto thumbnailRes = [&] {
    CDBForcedFile forced;
    std::string didl;
    delegate->BuildFromItemFile(*file, Request(), id, *client, forced, Settings(0))->ToDidl(CDidl::kAll, didl);
    const size_t uri = didl.find("I" + std::to_string(photo) + "I13</res>");
    const size_t start = didl.rfind("<res ", uri);
    return uri == std::string::npos || start == std::string::npos ? std::string() : didl.substr(start, uri - start);
  };
  const std::string before = thumbnailRes();
  // Without this, a missing resource would pass the next check, since an empty string has no size
  // either.
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.find("size="), std::string::npos) << before;

  CDevicesFormatChoice choice;
  CDBForcedFile forced;
  // The format and folder name come from the device code itself, so the file lands where the
  // builder looks for it. For a photo with id 7 the name would start with "7-13.".
  const CDevicesFormat* format = devices->FindTranscodingFormatImage(*client, *file, choice, true, forced, false);
  ASSERT_NE(format, nullptr);
  CDBConfig* config = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(config && config->IsOpen());
  const std::string made = config->GetPathToTranscoding() +
                           devices->GetFolderName(vxm::kKindThumbnail, format, choice, true) + "/" +
                           std::to_string(photo) + "-13." +
                           std::string(CTranscodedOutputs::ExtensionOfKind(vxm::kKindThumbnail));
  std::filesystem::create_directories(std::filesystem::path(made).parent_path());
  // The temporary stream is closed at the end of this statement, so all 1234 bytes are on disk
  // before the item is built again.
  std::ofstream(made) << std::string(1234, 'x');
  EXPECT_NE(thumbnailRes().find("size=\"1234\""), std::string::npos) << thumbnailRes();
}

// One item reset and refilled for every file of a page writes what a fresh
// item per file writes: nothing of a file (people, subtitles, play count,
// resources) stays for the next.
TEST_F(DidlGoldenTest, ReusedItemWritesWhatFreshItemsWrite) {
  CDBObjectID id;
  ASSERT_TRUE(id.Parse("0I" + std::to_string(folder) + "I30"));
  const CHttpRequest request = Request();
  for (const auto& family : servertest::kFamilies) {
    auto client = Client(family.name);
    const Settings page(2);
    // The item starts without a file; Reset in the loop supplies one before each fill.
    CVXMMediaItem item(nullptr, client.get(), CMediaObjectText::HostPort(request));
    std::string fresh, reused;
    // The order covers each change from one kind to another: music to video, video to photo, photo
    // to music, music to photo, photo to video and video to music. Dropping an entry would leave a
    // leftover from one kind to another untested.
    for (int64_t fileId : {music, video, photo, music, photo, video, music}) {
      // Each way of building gets its own copy of the record, so a change made by one cannot reach
      // the other.
      std::unique_ptr<CDBItemFile> first, second;
      ASSERT_TRUE(Db().GetItemFile(fileId, first));
      ASSERT_TRUE(Db().GetItemFile(fileId, second));
      CDBForcedFile forced;
      forced.FileID = fileId;
      delegate->BuildFromItemFile(*first, request, id, *client, forced, Settings(2))->ToDidl(CDidl::kAll, fresh);
      CDBForcedFile again;
      again.FileID = fileId;
      item.Reset(second.get(), client.get());
      delegate->FillFromItemFile(item, *second, request, id, *client, again, page);
      item.ToDidl(CDidl::kAll, reused);
    }
    EXPECT_EQ(reused, fresh) << family.name;
  }
}

// Endless sources announce a fixed length (online audio three hours on LG);
// a live stream sent as it is has no end, one converted keeps the file's length.
TEST_F(DidlGoldenTest, EndlessSourcesAnnounceFixedLengths) {
  AddEndless();
  // 44:26:40 is 160000 seconds. The converted live stream shows the file's own ten seconds.
  EXPECT_EQ(Durations("generic", {radio, live, liveNative}), "44:26:40.000 0:00:10.000 44:26:40.000");
  EXPECT_EQ(Durations("lg", {radio, live, liveNative}), "3:00:00.000 0:00:10.000 44:26:40.000");
  // Ordinary files keep their stored length.
  EXPECT_EQ(Durations("generic", {music, video}), "0:03:00.000 0:00:10.000");
}

// A PS3-described client is told that every live stream has no end.
TEST_F(DidlPs3Test, LiveStreamsHaveNoEnd) {
  AddEndless();
  // The middle value is what differs from the base fixture: the converted stream no longer shows
  // ten seconds.
  EXPECT_EQ(Durations("generic", {radio, live, liveNative}), "44:26:40.000 44:26:40.000 44:26:40.000");
}

TEST(DidlMaskTest, FilterTokens) {
  // An empty filter or a "*" anywhere asks for everything, and the title is set in every case. An
  // attribute brings its resource along, so "@size" also sets kRes. Case and a blank after the
  // comma do not matter, and unknown names add nothing. "upnp:a" gives the artist but not the
  // album art.
  struct {
    const char* filter;
    uint32_t mask;
  } cases[] = {
      {"", CDidl::kAll},
      {"dc:title,*", CDidl::kAll},
      {"dc:title", CDidl::kTitle},
      {"dc:title,res", CDidl::kTitle | CDidl::kRes},
      {"@size", CDidl::kTitle | CDidl::kRes | CDidl::kResSize},
      {"UPNP:ALBUMARTURI", CDidl::kTitle | CDidl::kAlbumArt},
      {"upnp:a", CDidl::kTitle | CDidl::kArtist},
      {"nothing:known", CDidl::kTitle},
      {"res@pv:subtitleFileType, upnp:longDescription",
       CDidl::kTitle | CDidl::kRes | CDidl::kResSubtitle | CDidl::kLongDescription},
  };
  for (const auto& c : cases) EXPECT_EQ(CDidl::FilterToMask(c.filter), c.mask) << c.filter;
  // 3725 seconds are 3600 + 2 * 60 + 5; hours are not padded, minutes and seconds are.
  EXPECT_EQ(CDidl::FormatTimeStamp(3725), "1:02:05.000");
  EXPECT_EQ(CDidl::FormatTimeStamp(59), "0:00:59.000");
}

TEST(DidlMaskTest, AppendPaddedWritesAsPrintf) {
  // The width counts the minus sign, so -5 in width 4 is "-005", and a longer number such as 123
  // in width 2 is not cut. LLONG_MIN is listed because its positive value does not fit a long
  // long.
  static constexpr struct {
    long long value;
    int width;
  } kCases[] = {{0, 2}, {7, 2}, {59, 2}, {123, 2}, {5, 4}, {2024, 4}, {-5, 4}, {-12345, 3}, {0, 0},
                {LLONG_MAX, 1}, {LLONG_MIN, 25}};
  for (const auto& c : kCases) {
    // The leading "x" shows that the text is appended and not written over what is there.
    std::string out = "x";
    CDidl::AppendPadded(out, c.value, c.width);
    char expected[64];
    std::snprintf(expected, sizeof expected, "x%0*lld", c.width, c.value);
    EXPECT_EQ(out, expected) << c.value << " width " << c.width;
  }
}

}  // namespace
