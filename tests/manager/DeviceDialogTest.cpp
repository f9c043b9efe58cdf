// The device definition dialog on a real Devices row: one change on each
// page is stored with one UPDATE, and the pages' refusals keep it open.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/library/DBForcedFile.h"
#include "manager/ManagerDBEnv.h"
#include "manager/dialogs/DlgDevice.h"
#include "manager/dialogs/DlgDevicePPAdvanced.h"
#include "manager/dialogs/DlgDevicePPGeneral.h"
#include "manager/dialogs/DlgDevicePPParental.h"
#include "manager/dialogs/DlgDevicePPSubtitles.h"
#include "manager/dialogs/DlgDevicePPTranscoding.h"
#include "manager/dialogs/DlgDevicePS.h"
#include "manager/dialogs/FontCache.h"
#include "manager/shell/Msg.h"
#include "manager/shell/WholeMatch.h"

namespace {

using namespace vxm::prompt;

// Every stored column of a record, for comparing two of them.
std::string Columns(const CDBDevice& d) {
  // The columns are joined in one fixed order with a bar between them, so two records yield the
  // same string when each listed column prints alike, and a failed comparison shows both rows
  // whole. A column missing from this list can change without a test here noticing.
  std::ostringstream out;
  out << d.ID << '|' << d.IPAddress << '|' << d.MACAddress << '|' << d.DeviceUUID << '|' << d.DeviceManufacturer << '|'
      << d.DeviceModel << '|' << d.DeviceFriendlyName << '|' << d.DeviceDefinition << '|' << d.ThumbnailID << '|'
      << d.DeviceAccess << '|' << d.DeviceAccessIP << '|' << d.DeviceRegion << '|' << d.DeviceRating << '|'
      << d.DeviceTranscoding << '|' << d.TranscodingLanguage << '|' << d.TranscodingAspectRatio << '|'
      << d.TranscodingUpscale << '|' << d.DisableManufacturerExtensions << '|' << d.MaximumBitrate << '|'
      << d.AltRating << '|' << d.AltRatingStart << '|' << d.AltRatingEnd << '|' << d.AltRatingEnabled << '|'
      << d.ActionsMask << '|' << d.SubtitlesLanguage << '|' << d.SubtitlesBurn << '|' << d.SubtitlesFont << '|'
      << d.SubtitlesSize << '|' << d.SubtitlesColor << '|' << d.SubtitlesEncoding << '|' << d.ImagePlaybackInterval
      << '|' << d.StaticDevice << '|' << d.MaximumWidth << '|' << d.MaximumHeight << '|' << d.SubtitlesScale << '|'
      << d.AutoTranscode << '|' << d.BlockStart << '|' << d.BlockEnd << '|' << d.BlockEnabled << '|' << d.Advanced;
  return out.str();
}

// SQLite runs this hook once for each row changed, not once per statement, so an UPDATE of the
// single device row counts as one. The string_view makes the comparison one of text, not of
// pointers.
void CountUpdates(void* counter, int op, const char*, const char* table, sqlite3_int64) {
  if (op == SQLITE_UPDATE && std::string_view(table) == "Devices") ++*static_cast<int*>(counter);
}

// Each test works on one stored device and a catalogue of two definitions. Dialogs are opened by
// Id, and their effect is read back from the database through Stored() and counted in Updates.
class CDeviceDialogTest : public CManagerDBEnv {
protected:
  void SetUp() override {
    CManagerDBEnv::SetUp();
    Definitions = std::make_unique<CDevices>(Root() + "no-definitions.vxmx");
    AddDefinition("0", "Generic Renderer", {});
    AddDefinition("7", "Vendor Television", {1, 2});
    CDBDevice device;
    device.IPAddress = "192.168.5.20";
    device.MACAddress = "00:11:22:33:44:55";
    device.DeviceUUID = "uuid:fixture-tv";
    device.DeviceManufacturer = "Vendor";
    device.DeviceModel = "TV";
    device.DeviceFriendlyName = "Den TV";
    device.DeviceDefinition = "7";
    device.Advanced = 6;
    device.ActionsMask = 3;
    Id = Config().AddDevice(device);
    // A fatal failure here makes GoogleTest skip the test body, while TearDown still runs.
    ASSERT_GT(Id, 0);
    // Installed after the device is stored, so the count starts at zero whatever AddDevice does.
    // The hook keeps the address of Updates, which ties it to the life of this fixture.
    sqlite3_update_hook(Config().Handle(), CountUpdates, &Updates);
  }
  void TearDown() override {
    // The hook is taken off before the base teardown, so that no later write on this connection
    // counts into a fixture that is gone.
    sqlite3_update_hook(Config().Handle(), nullptr, nullptr);
    Definitions.reset();
    CManagerDBEnv::TearDown();
  }
  // The Devices list owns the definition and DevicesById only points at it, so the pointer has to
  // be taken before the move empties the unique_ptr.
  void AddDefinition(const char* id, const char* name, std::initializer_list<int> systems) {
    auto definition = std::make_unique<CDevice>();
    definition->Id = id;
    definition->Name = name;
    definition->Details = std::string(name) + " details";
    // The copy has no bounds check: a caller may pass no more systems than the array holds. For
    // {1, 2} the first two elements are set and the others keep their defaults.
    std::copy(systems.begin(), systems.end(), definition->Systems.begin());
    Definitions->DevicesById[id] = definition.get();
    Definitions->Devices.push_back(std::move(definition));
  }
  CDBConfig& Config() { return *CDBConfig::GetDB(false, false); }
  // Each call reads the row anew, so a result held from before a change stays as it was. The
  // return value of GetDevice is dropped; a null pointer is the only sign of failure.
  std::unique_ptr<CDBDevice> Stored() {
    std::unique_ptr<CDBDevice> device;
    Config().GetDevice(Id, device);
    return device;
  }
  // Index and type have to agree, since a failed cast gives a null pointer that is dereferenced
  // here: 0 is general, 1 transcoding, 2 parental, 3 subtitles and 4 advanced.
  template <class Page>
  static Page& PageOf(CDlgDevice& dialog, int index) {
    return *dynamic_cast<Page*>(dialog.Sheet()->Page(index));
  }

  std::unique_ptr<CDevices> Definitions;
  int64_t Id = 0;
  int Updates = 0;
};

TEST_F(CDeviceDialogTest, OneChangePerPageIsStoredWithOneUpdate) {
  // Read before the dialog opens and later altered only in the columns the test changes, so the
  // final comparison also proves that the untouched columns survived.
  std::unique_ptr<CDBDevice> expected = Stored();
  ASSERT_TRUE(expected);
  CDlgDevice dialog(Id, Definitions.get(), nullptr);
  ASSERT_TRUE(dialog.Loaded());
  ASSERT_EQ(dialog.Sheet()->PageCount(), 5);
  auto& general = PageOf<CDlgDevicePPGeneral>(dialog, 0);
  EXPECT_EQ(general.Definition->currentText(), QStringLiteral("Vendor Television"));
  EXPECT_EQ(general.Description->toPlainText(), QStringLiteral("Vendor Television details"));
  EXPECT_FALSE(general.Address->isEnabled());
  // The page shows seconds while the row keeps milliseconds: the 3 typed below is expected as 3000
  // in the database.
  EXPECT_EQ(general.Interval->text(), QStringLiteral("8"));
  general.Name->setText(QStringLiteral("Living Room"));
  general.Interval->setText(QStringLiteral("3"));
  auto& transcoding = PageOf<CDlgDevicePPTranscoding>(dialog, 1);
  // The slider shows a value even while the limit is off. MaximumBitrate is not altered in the
  // expected record, so showing 10000 must leave that column as it was.
  EXPECT_FALSE(transcoding.LimitBitrate->isChecked());
  EXPECT_EQ(transcoding.Bitrate->value(), 10000);
  transcoding.LimitWidth->setChecked(true);
  transcoding.Width->setText(QStringLiteral("1280"));
  auto& parental = PageOf<CDlgDevicePPParental>(dialog, 2);
  parental.UseRating->setChecked(true);
  parental.Rating->setCurrentIndex(3);
  auto& subtitles = PageOf<CDlgDevicePPSubtitles>(dialog, 3);
  EXPECT_FALSE(subtitles.Scale->isChecked());
  EXPECT_EQ(subtitles.Encoding->currentData().toInt(), 0);  // the stored "Default"
  subtitles.Size->setCurrentText(QStringLiteral("20"));
  auto& advanced = PageOf<CDlgDevicePPAdvanced>(dialog, 4);
  advanced.Capitalize->setChecked(true);
  dialog.accept();

  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Five pages were changed, yet the hook saw one row update: the pages' values have to be
  // gathered into one record before anything is written.
  EXPECT_EQ(Updates, 1);
  expected->DeviceFriendlyName = "Living Room";
  expected->ImagePlaybackInterval = 3000;
  expected->MaximumWidth = 1280;
  expected->DeviceRating = 3;
  expected->SubtitlesSize = 20;
  expected->SubtitlesEncoding = subtitles.Encoding->currentData().toInt();
  // The font list was not touched: the stored font stays, even where this
  // system lacks it and the list shows another.
  expected->Advanced = 7;
  const std::unique_ptr<CDBDevice> stored = Stored();
  ASSERT_TRUE(stored);
  EXPECT_EQ(Columns(*stored), Columns(*expected));
  // Checked against literals as well, because the expected record came from the same database and
  // would share a loss that happened when the fixture row was stored.
  EXPECT_EQ(stored->IPAddress, "192.168.5.20");
  EXPECT_EQ(stored->MACAddress, "00:11:22:33:44:55");
}

TEST_F(CDeviceDialogTest, RefusalsKeepTheDialogOpen) {
  // Each case makes one bad entry in a fresh dialog, queues the answers its prompts will need and
  // names the message that must come last. The interval of 181 lies just above the 180 that its
  // message gives as the upper limit.
  const struct {
    const char* what;
    std::function<void(CDlgDevice&)> set;
    std::deque<int> answers;
    QString message;
  } cases[] = {
      {"language",
       [](CDlgDevice& d) { PageOf<CDlgDevicePPTranscoding>(d, 1).Languages->setText(QStringLiteral("eng;fre")); },
       {},
       CMsg(298)},
      {"region without radio",
       [](CDlgDevice& d) {
         auto& general = PageOf<CDlgDevicePPGeneral>(d, 0);
         // The click ticks Region, but none of Pal, Ntsc and Japan is chosen, which is what gets
         // refused.
         general.Region->click();
       },
       {},
       CMsg(295)},
      {"interval", [](CDlgDevice& d) { PageOf<CDlgDevicePPGeneral>(d, 0).Interval->setText(QStringLiteral("181")); },
       {},
       FormatMsg(48139, {"3", "180"})},
      {"empty name", [](CDlgDevice& d) { PageOf<CDlgDevicePPGeneral>(d, 0).Name->clear(); }, {}, CMsg(291)},
      {"aspect declined",
       [](CDlgDevice& d) {
         // The one case that asks a question: the entry itself is allowed, and it is the No that
         // keeps the dialog open.
         auto& page = PageOf<CDlgDevicePPTranscoding>(d, 1);
         page.ForceAspect->setChecked(true);
         page.Aspect->setCurrentIndex(1);
       },
       {kIdNo},
       CMsg(301)},
  };
  const std::string before = Columns(*Stored());
  for (const auto& c : cases) {
    // The prompt recorder is shared by all cases. Without clearing it, a case that asked nothing
    // would be judged by the message of the one before.
    Prompt.Requests.clear();
    Prompt.Answers = c.answers;
    CDlgDevice dialog(Id, Definitions.get(), nullptr);
    c.set(dialog);
    dialog.accept();
    // A QDialog starts with the result Rejected, so an accept() that is refused leaves it there.
    EXPECT_NE(dialog.result(), QDialog::Accepted) << c.what;
    ASSERT_FALSE(Prompt.Requests.empty()) << c.what;
    EXPECT_EQ(Prompt.Requests.back().mainInstruction, c.message) << c.what;
    // The counter is not reset between cases, so zero here covers the earlier ones too.
    EXPECT_EQ(Updates, 0) << c.what;
  }
  EXPECT_EQ(Columns(*Stored()), before);
  // Three-letter lower-case codes separated by commas pass, and so does an empty text. Two
  // letters, capitals or a semicolon do not.
  for (const char* text : {"eng,fre,spa", "eng", ""})
    EXPECT_TRUE(MatchesWhole(CDlgDevicePPTranscoding::kLanguagePattern, QString::fromLatin1(text))) << text;
  for (const char* text : {"en", "ENG", "eng;fre"})
    EXPECT_FALSE(MatchesWhole(CDlgDevicePPTranscoding::kLanguagePattern, QString::fromLatin1(text))) << text;
}

TEST_F(CDeviceDialogTest, DefinitionsDriveTheNameAndTheRegion) {
  CDlgDevice dialog(Id, Definitions.get(), nullptr);
  auto& general = PageOf<CDlgDevicePPGeneral>(dialog, 0);
  // The device has definition "7" with the systems 1 and 2, which enable Region and, once it is
  // ticked, Pal and Ntsc but not Japan. The check comes first because click() does nothing on a
  // disabled box.
  ASSERT_TRUE(general.Region->isEnabled());
  general.Region->click();
  EXPECT_TRUE(general.Pal->isEnabled());
  EXPECT_TRUE(general.Ntsc->isEnabled());
  EXPECT_FALSE(general.Japan->isEnabled());
  general.Ntsc->setChecked(true);
  // A definition without video systems clears the region; a typed name stays.
  general.Definition->setCurrentIndex(general.Definition->findText(QStringLiteral("Generic Renderer")));
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user, so
  // the test emits it to act out that choice.
  Q_EMIT general.Definition->activated(general.Definition->currentIndex());
  EXPECT_FALSE(general.Region->isEnabled());
  EXPECT_FALSE(general.Region->isChecked());
  EXPECT_EQ(general.Name->text(), QStringLiteral("Den TV"));
  // The name of definition "0" follows the definition chosen next.
  general.Name->setText(QStringLiteral("generic renderer"));
  // The name typed above differs from "Generic Renderer" only in case and still counts as the
  // definition's own name, so it is replaced.
  general.Definition->setCurrentIndex(general.Definition->findText(QStringLiteral("Vendor Television")));
  Q_EMIT general.Definition->activated(general.Definition->currentIndex());
  EXPECT_EQ(general.Name->text(), QStringLiteral("Vendor Television"));
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // Going back to the first definition does not bring back the Ntsc choice that was cleared on the
  // way.
  EXPECT_EQ(Stored()->DeviceRegion, 0);
  EXPECT_EQ(Stored()->DeviceDefinition, "7");
}

TEST_F(CDeviceDialogTest, BurnedInSubtitlesAndTheFontCache) {
  // fontconfig lists the test machine's fonts, so switching on asks nothing.
  ASSERT_TRUE(CFontCache::IsPresent());
  {
    // The inner scope ends this dialog before the next one is built, which then loads the row with
    // burning already on.
    CDlgDevice dialog(Id, Definitions.get(), nullptr);
    PageOf<CDlgDevicePPSubtitles>(dialog, 3).Burn->click();
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(Prompt.Requests.empty());
    EXPECT_TRUE(Stored()->SubtitlesBurn);
  }
  // The button asks first; No runs nothing. Switching off offers the deletion.
  CDlgDevice dialog(Id, Definitions.get(), nullptr);
  auto& subtitles = PageOf<CDlgDevicePPSubtitles>(dialog, 3);
  Prompt.Answers = {kIdNo};
  EXPECT_FALSE(subtitles.GenerateFontCache());
  EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(721).Text());
  subtitles.Burn->click();
  Prompt.Answers = {kIdNo};
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(715).Text());
  // The No declines only the deletion; the switch itself is stored all the same.
  EXPECT_FALSE(Stored()->SubtitlesBurn);
}

TEST_F(CDeviceDialogTest, SwitchingBurningOffDeletesTheSubtitledConversionsOnYes) {
  const std::string folder = Root() + "transcoding/";
  ASSERT_TRUE(Config().SetPathToTranscoding(folder));
  // The output names begin with the file ID, so these are the conversions of files 5 and 6.
  for (const char* output : {"vxmv/5-41.vxmv", "vxmv/6-41.vxmv"}) {
    std::filesystem::create_directories(folder + "vxmv");
    std::ofstream(folder + output) << "x";
  }
  auto forced = [&](int64_t file, int64_t device, const char* subtitles) {
    CDBForcedFile row;
    row.FileID = file;
    row.DeviceID = device;
    row.SubtitleCodecID = subtitles;
    Main().AddForcedFile(row);
  };
  forced(5, Id, "libass");
  forced(5, Id + 100, "libass");  // another device's choice for the same file
  forced(6, Id, "");              // no burned subtitles
  ASSERT_TRUE(Stored());
  // Burning has to be on in the database before the dialog loads, since the question belongs to
  // the change from on to off.
  std::unique_ptr<CDBDevice> burning = Stored();
  burning->SubtitlesBurn = true;
  Config().UpdateDevice(*burning);

  CDlgDevice dialog(Id, Definitions.get(), nullptr);
  PageOf<CDlgDevicePPSubtitles>(dialog, 3).Burn->click();
  Prompt.Answers = {kIdYes};
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // Both rows of file 5 are gone, the other device's included, along with the output. File 6 keeps
  // its row and its output because no subtitles were burned into it.
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM ForcedFile WHERE FileID=5"), 0);
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM ForcedFile WHERE FileID=6"), 1);
  EXPECT_FALSE(std::filesystem::exists(folder + "vxmv/5-41.vxmv"));
  EXPECT_TRUE(std::filesystem::exists(folder + "vxmv/6-41.vxmv"));
}

TEST_F(CDeviceDialogTest, FontCacheWarmUpLeavesNothingInTheTemporaryFolder) {
  const std::string tmp = Root() + "tmp/";
  ASSERT_TRUE(CFontCache::WarmUp(CFontCache::FfmpegOf(Root() + "no-transcoders/")));
  // is_empty() throws when the folder does not exist, so this also requires that the folder is
  // there.
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

}  // namespace
