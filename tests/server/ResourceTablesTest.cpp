// The resource rules as tables: the fourth field of protocolInfo, resource
// URLs and paths, and the external subtitle forms per family and mask.
#include "core/db/DB.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBObjectID.h"
#include "server/DBMediaServerDelegate.h"
#include "server/ServerTestEnv.h"

namespace {

// Padding that follows the eight significant hex digits of DLNA.ORG_FLAGS in the expected fields.
constexpr const char* kZeros = "000000000000000000000000";

// One row of the table. setup changes a default device definition and format, while native, kind
// and system are passed on as arguments. It is a plain function pointer, so the lambdas in the
// table can't capture anything.
struct SFieldCase {
  const char* name;
  void (*setup)(CDevice&, CDevicesFormat&);
  bool native;
  int kind;
  int system;
  std::string field;
};

TEST(ResourceTablesTest, FourthFieldOfProtocolInfo) {
  // Rows are best read as differences. Native against converted turns CI from 0 to 1 and 21100000
  // into 25100000. Adding time seeking turns OP=01 into 11 and 21100000 into 61100000; taking byte
  // seeking away then leaves OP=10 and 41100000. The seek-only row also drops the profile and CI,
  // although both are available.
  const SFieldCase cases[] = {
      {"no DLNA info", [](CDevice& d, CDevicesFormat&) { d.DlnaPi = false; }, true, 10, 0, "*"},
      {"converted video", [](CDevice&, CDevicesFormat&) {}, false, 41, 0,
       std::string("DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=25100000") + kZeros + ";"},
      {"native music", [](CDevice&, CDevicesFormat&) {}, true, 10, 0,
       std::string("DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=21100000") + kZeros + ";"},
      {"seek only, time", [](CDevice& d, CDevicesFormat& f) { d.DlnaSeekOnly = true; d.SeekTime = true; d.SeekBytes = false; f.Format = "mpegts"; },
       true, 11, 0, std::string("DLNA.ORG_OP=10;DLNA.ORG_FLAGS=41100000") + kZeros + ";"},
      // Time seeking only where a cut at a time decodes: the file itself in an MPEG stream.
      {"time, native program stream", [](CDevice& d, CDevicesFormat& f) { d.SeekTime = true; f.Format = "mpeg"; }, true, 11, 0,
       std::string("DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=11;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=61100000") + kZeros + ";"},
      {"time, native MP4", [](CDevice& d, CDevicesFormat& f) { d.SeekTime = true; f.Format = "mov,mp4,m4a,3gp,3g2,mj2"; }, true, 11, 0,
       std::string("DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=21100000") + kZeros + ";"},
      {"time, conversion", [](CDevice& d, CDevicesFormat& f) { d.SeekTime = true; f.Format = "mpegts"; }, false, 41, 0,
       std::string("DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=25100000") + kZeros + ";"},
      {"picture seeks bytes", [](CDevice& d, CDevicesFormat&) { d.SeekTime = true; d.SeekBytes = false; }, true, 12, 0,
       std::string("DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=20900000") + kZeros + ";"},
      {"NTSC profile", [](CDevice&, CDevicesFormat&) {}, false, 41, 2,
       std::string("DLNA.ORG_PN=MPEG_PS_NTSC;DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=25100000") + kZeros + ";"},
      {"system not listed", [](CDevice&, CDevicesFormat&) {}, false, 41, 3,
       std::string("DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=25100000") + kZeros + ";"},
      {"no profile", [](CDevice&, CDevicesFormat& f) { f.DlnaProfiles = {}; }, true, 60, 0,
       std::string("DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=21100000") + kZeros + ";"},
      {"subtitle", [](CDevice&, CDevicesFormat& f) { f.DlnaProfiles = {}; }, false, 14, 0,
       std::string("DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=24500000") + kZeros + ";"},
      {"lg subtitle", [](CDevice& d, CDevicesFormat& f) { d.Type = 2; f.DlnaProfiles = {}; }, false, 15, 0,
       std::string("DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=24900000") + kZeros + ";"},
      {"format flags", [](CDevice&, CDevicesFormat& f) { f.DlnaFlags = "ABC"; }, true, 10, 0,
       "DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=ABC"},
      {"no flags", [](CDevice& d, CDevicesFormat&) { d.DlnaFlags = false; d.DlnaCi = false; }, false, 40, 0,
       "DLNA.ORG_PN=MPEG_PS_PAL;DLNA.ORG_OP=01;DLNA.ORG_CI=0"},
  };
  for (const auto& c : cases) {
    CDevice definition;
    // Systems and DlnaProfiles go together by position, so system 2 picks the second profile,
    // MPEG_PS_NTSC. System 3 isn't listed and gets the first one. System 0 gets the first one too,
    // although 0 also fills the unused places, whose profiles are empty.
    definition.Systems = {1, 2, 0, 0, 0};
    CDevicesFormat format;
    format.DlnaProfiles = {"MPEG_PS_PAL", "MPEG_PS_NTSC", "", "", ""};
    // Runs after the defaults are filled in, so that a case can replace them, for example with an
    // empty list of profiles.
    c.setup(definition, format);
    CDBDevice device;
    // The device only points to the definition, which is made anew for each case and must live
    // until the field is built.
    device.Definition = &definition;
    EXPECT_EQ(CDBMediaServerDelegate::BuildDlnaProtocolInfo(&format, device, c.native, c.kind, c.system), c.field)
        << c.name;
  }
}

class ResourceUrlTest : public CServerTest {};

TEST_F(ResourceUrlTest, UrlsAndPaths) {
  CDBMediaServerDelegate delegate(*devices);
  const std::string base = delegate.BaseURL(Request("10.254.1.1:5001"));
  EXPECT_EQ(base, "http://10.254.1.1:5001/");
  EXPECT_EQ(delegate.BuildResourceURL(base, "0I5I30I123I41S1"), "http://10.254.1.1:5001/0I5I30I123I41S1");
  // This base lacks its final slash, and one is put in; the base above has one, and it isn't
  // doubled. A blank, ?, #, [ and ] are percent-encoded so that they stay part of the path.
  EXPECT_EQ(delegate.BuildResourceURL("http://h:1", "a b?#[x]"), "http://h:1/a%20b%3F%23%5Bx%5D");
  const struct {
    const char* path;
    bool ok;
    const char* resource;
  } paths[] = {{"/0I5I30I123I41S1.mpg", true, "0I5I30I123I41S1.mpg"},
               {"/0I5%20x%3F", true, "0I5 x?"},
               {"/", true, ""},
               {"relative", false, ""}};
  // The leading slash is removed and the rest percent-decoded, so "/0I5%20x%3F" gives "0I5 x?". A
  // bare slash is valid and gives an empty resource. A path without the slash is refused, and what
  // is left in the string is then not looked at.
  for (const auto& p : paths) {
    std::string resource;
    EXPECT_EQ(delegate.GetResourcePath(p.path, resource), p.ok) << p.path;
    if (p.ok) {
      EXPECT_EQ(resource, p.resource) << p.path;
    }
  }
}

TEST_F(ResourceUrlTest, ExternalSubtitleForms) {
  const int64_t folder = AddFolder(1, "Films");
  // The blank and the question mark in the title are there for the lg form, which carries the
  // title in its URL: the blank becomes %20, while the question mark stays as it is.
  const int64_t video = AddVideo(folder, "My Film?");
  // The second argument is the subtitle's kind, a single bit that the masks in the cases select
  // by. The four files cover kinds 1, 2, 512 and 16.
  Db().AddExternalFile(video, 1, "/media/a.srt");
  Db().AddExternalFile(video, 2, "/media/a.smi");
  Db().AddExternalFile(video, 512, "/media/a.idx");
  Db().AddExternalFile(video, 16, "/media/a.xml");
  std::unique_ptr<CDBItemFile> file;
  ASSERT_TRUE(Db().GetItemFile(video, file));
  CDBMediaServerDelegate delegate(*devices);
  const std::string base = "http://h:1/";
  const std::string id = base + "0I" + std::to_string(folder) + "I30I" + std::to_string(video) + "I";
  struct SCase {
    const char* family;
    int mask;
    std::vector<std::string> resources;  // "mime url"
    std::vector<std::string> entries;    // "kind url"
  };
  // The generic family leaves out the xml file. The samsung family labels the srt as smi/caption
  // and lists the xml among the entries only, under 15.mta. The lg family puts all its forms into
  // resources and none into entries.
  const SCase cases[] = {
      {"generic", 0,
       {"text/srt " + id + "14.srt", "smi/caption " + id + "14.smi", "text/idx " + id + "14.idx"},
       {"1 " + id + "14.srt", "2 " + id + "14.smi", "512 " + id + "14.idx"}},
      {"samsung", 0,
       {"smi/caption " + id + "14.srt", "smi/caption " + id + "14.smi", "text/idx " + id + "14.idx"},
       {"1 " + id + "14.srt", "2 " + id + "14.smi", "512 " + id + "14.idx", "16 " + id + "15.mta"}},
      {"lg", 0,
       {"text/srt " + id + "14?sub=My%20Film?.srt", "text/smi " + id + "14?sub=My%20Film?.smi",
        "text/idx " + id + "14?sub=My%20Film?.idx"},
       {}},
      {"generic", 0x41, {"text/srt " + id + "14.srt"}, {"1 " + id + "14.srt"}},
      {"generic", 0x10000, {}, {}},
  };
  for (const auto& c : cases) {
    auto client = Client(c.family);
    CDevice definition;  // a copy of the family's settings with the case's mask
    definition.Type = client->Definition->Type;
    // A mask of 0 leaves the family's own choice. 0x41 contains bit 1 but not 2 or 512, so only
    // the srt remains, and 0x10000 contains none of the kinds, so nothing does.
    definition.ExternalSubtitles = c.mask;
    // The client points at a local of this round, so it mustn't be used with this definition after
    // the round ends.
    client->Definition = &definition;
    CVXMMediaItem item(file.get(), client.get(), Request());
    CDBObjectID objectId;
    ASSERT_TRUE(objectId.Parse("0I" + std::to_string(folder) + "I30"));
    delegate.BuildExternal(item, base, *file, *client, objectId, false);
    std::vector<std::string> resources, entries;
    // Cuts the MIME type out of protocolInfo: 11 characters for "http-get:*:" in front and 2 for
    // ":*" behind, 13 together. "http-get:*:text/srt:*" has 21, so 8 are taken: "text/srt".
    for (const auto& res : item.resources) resources.push_back(res.protocolInfo.substr(11, res.protocolInfo.size() - 13) + " " + res.uri);
    for (const auto& entry : item.Externals) entries.push_back(std::to_string(entry.Kind) + " " + entry.URL);
    // Whole lists are compared, so the order counts as well as the content, and an extra form
    // fails the case.
    EXPECT_EQ(resources, c.resources) << c.family << " " << c.mask;
    EXPECT_EQ(entries, c.entries) << c.family << " " << c.mask;
  }
}

}  // namespace
