// The options pages on real databases: what OK stores, what each page
// refuses, start with login, the service words, the transcoding folder
// move and the delete buttons of the Transcoding page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>

#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "core/db/DBParentalRatings.h"
#include "core/info/ImageHelper.h"
#include "manager/ManagerDBEnv.h"
#include "manager/dialogs/PPOptionsAddFiles.h"
#include "manager/dialogs/PPOptionsAdvanced.h"
#include "manager/dialogs/PPOptionsDefaults.h"
#include "manager/dialogs/PPOptionsFileLocations.h"
#include "manager/dialogs/PPOptionsGeneral.h"
#include "manager/dialogs/PPOptionsParental.h"
#include "manager/dialogs/PPOptionsServer.h"
#include "manager/dialogs/PPOptionsTranscoding.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/AutostartEntry.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/ServerProgram.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/RegisteredMessages.h"
#include "manager/shell/WholeMatch.h"

#include <QPushButton>
#include <QTest>

namespace {

using namespace vxm::prompt;

// Page indexes of the full sheet.
enum { kGeneral, kServer, kAddFiles, kTranscoding, kFileLocations, kAdvanced, kDefaults, kParental };

// Builds the options sheet over test databases, changes controls on its pages, closes it, and
// reads the outcome back from the config database, the profile, the disk and the recorded prompts.
// Sheet() must run before Show() or Accept(), which work on the sheet it last made; Show()
// activates a page, which also creates it. Tests that need the main window run the Options command
// and act on the sheet in a callback queued beforehand, with prompt answers set before the action
// that asks. Effects that may arrive late are polled with WaitFor, which runs the event loop until
// the condition holds or time is up.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more, so a condition met by the last round of events still counts after the time is
  // up.
  return done();
}

// Makes the parent folders first, since an ofstream creates no folders and the write would fail
// without a word. An existing file is overwritten.
void WriteFile(const std::string& path, const std::string& text = "x") {
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
  std::ofstream(path) << text;
}

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// Puts a small shell script in the place of the server program. Each run appends its first
// argument as a line to m_record, so a test can read which words the sheet sent.
class COptionsPagesTest : public CManagerDBEnv {
protected:
  void SetUp() override {
    CManagerDBEnv::SetUp();
    m_record = Root() + "server-words";
    m_stub = Root() + "server-stub";
    WriteFile(m_stub, "#!/bin/sh\necho \"$1\" >> '" + m_record + "'\n");
    // A file written through an ofstream has no execute permission, so the script could not be
    // started without this.
    chmod(m_stub.c_str(), 0700);
    m_server = std::make_unique<CServerProgram>(QString::fromStdString(m_stub), Service);
    CDBConfig::GetDB(false, false)->LoadParentalRatings();
  }
  // The sheet was handed a raw pointer to m_server, so it is destroyed before it, and both go
  // before the base class takes its environment down.
  void TearDown() override {
    m_sheet.reset();
    m_server.reset();
    CManagerDBEnv::TearDown();
  }

  // Replaces the sheet of an earlier call, so references to that sheet or its pages must not be
  // used afterwards.
  CPSOptions& Sheet(uint32_t mask = CPSOptions::kAllPages) {
    m_sheet = std::make_unique<CPSOptions>(QStringLiteral("Options"), nullptr, mask);
    m_sheet->SetServerProgram(m_server.get());
    return *m_sheet;
  }
  // The index counts the pages the mask selected. The enum above therefore fits the full sheet
  // only; with fewer pages the position has to be given as a number.
  template <class Page>
  Page& Show(int index) {
    EXPECT_TRUE(m_sheet->SetActivePage(index));
    auto* page = dynamic_cast<Page*>(m_sheet->Page(index));
    EXPECT_NE(page, nullptr) << index;
    return *page;
  }
  // accept() returns nothing, and a page that refuses leaves the sheet without the Accepted
  // result, so the result code tells whether OK went through.
  bool Accept() {
    m_sheet->accept();
    return m_sheet->result() == QDialog::Accepted;
  }
  CDBConfig& Config() { return *CDBConfig::GetDB(false, false); }
  // The record file is created by the script's first run. Until then this gives an empty string,
  // which lets a test poll it.
  QString Words() {
    QFile file(QString::fromStdString(m_record));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // Empty when nothing was asked, so a comparison with a real message also fails when no prompt
  // came up.
  QString LastPrompt() const { return Prompt.Requests.empty() ? QString() : Prompt.Requests.back().mainInstruction; }

  std::unique_ptr<CServerProgram> m_server;
  std::unique_ptr<CPSOptions> m_sheet;
  std::string m_record;
  std::string m_stub;
};

// Show() casts each page to its expected class, so a page of another type or in another position
// fails here. This pins the order the enum relies on.
TEST_F(COptionsPagesTest, TheFullMaskMakesEightRealPages) {
  CPSOptions& sheet = Sheet();
  ASSERT_EQ(sheet.PageCount(), 8);
  Show<CPPOptionsGeneral>(kGeneral);
  Show<CPPOptionsServer>(kServer);
  Show<CPPOptionsAddFiles>(kAddFiles);
  Show<CPPOptionsTranscoding>(kTranscoding);
  Show<CPPOptionsFileLocations>(kFileLocations);
  Show<CPPOptionsAdvanced>(kAdvanced);
  Show<CPPOptionsDefaults>(kDefaults);
  Show<CPPOptionsParental>(kParental);
}

TEST_F(COptionsPagesTest, OkStoresEveryPagesValues) {
  CDBUpdateFolderSettings stored;
  Config().GetUpdateFolderSettings(stored);
  // 0x26 is 0x20, 0x4 and 0x2. Below, 0x2 is switched off and 0x10 on, which leaves 0x34, and 0x80
  // on top makes 0xB4.
  stored.Setting9 = 0x26 | 0x80;  // 0x80 is not on the page and stays
  // Stored before the sheet is made, because the Advanced page takes the state of its switches
  // from the database.
  ASSERT_TRUE(Config().SetUpdateFolderSettings(stored));
  CPSOptions& sheet = Sheet();

  auto& server = Show<CPPOptionsServer>(kServer);
  server.Name->setText(QStringLiteral("Den Server (2)"));
  server.Port->setText(QStringLiteral("54321"));
  server.Percent->setText(QStringLiteral("55"));
  server.ShowPlayCount->setChecked(true);
  server.PlayCountStyle->setCurrentIndex(1);
  server.StartWithLogin->setChecked(true);
  auto& addFiles = Show<CPPOptionsAddFiles>(kAddFiles);
  addFiles.UpdateExisting->setChecked(false);  // a checked, disabled reload box is stored as 0
  addFiles.ReloadThumbnails->setChecked(true);
  auto& advanced = Show<CPPOptionsAdvanced>(kAdvanced);
  EXPECT_FALSE(advanced.Switches[0]->isChecked());
  EXPECT_TRUE(advanced.Switches[1]->isChecked());
  advanced.Switches[1]->setChecked(false);  // 0x2 off
  advanced.Switches[3]->setChecked(true);   // 0x10 on
  // The largest size the page takes; 641 is refused.
  advanced.ThumbnailSize->setText(QStringLiteral("640"));
  auto& parental = Show<CPPOptionsParental>(kParental);
  parental.Names[1]->setText(QStringLiteral("pg"));  // a change of case only
  // Box i edits the rating with value i + 1, so Names[6] is RatingValue 7 and Names[1] is
  // RatingValue 2.
  parental.Names[6]->setText(QStringLiteral("Teens"));
  ASSERT_TRUE(Accept());

  EXPECT_EQ(Text(Config(), "SELECT ServerName FROM Config"), "Den Server (2)");
  EXPECT_EQ(Number(Config(), "SELECT ServerPort FROM Config"), 54321);
  EXPECT_EQ(Number(Config(), "SELECT PlayCountPercent FROM Config"), 55);
  // The check box and the style list share one column: checked with list index 1 is stored as 2.
  EXPECT_EQ(Number(Config(), "SELECT ShowPlayCounter FROM Config"), 2);
  EXPECT_EQ(Number(Config(), "SELECT ThumbnailSize FROM Config"), 640);
  // The size must also reach the value CImageHelper holds in memory, not just the column.
  EXPECT_EQ(CImageHelper::ThumbnailSize(), 640);
  EXPECT_EQ(Number(Config(), "SELECT Setting9 FROM UpdateFolderSettings"), 0x24 | 0x10 | 0x80);
  EXPECT_EQ(Number(Config(), "SELECT Setting3 FROM UpdateFolderSettings"), 0);
  EXPECT_EQ(Number(Config(), "SELECT Setting4 FROM UpdateFolderSettings"), 0);
  EXPECT_EQ(Text(Config(), "SELECT RatingName FROM ParentalRatings WHERE RatingValue=7"), "Teens");
  // Names are compared without regard to case, so typing pg over PG is no change and the stored
  // spelling stays.
  EXPECT_EQ(Text(Config(), "SELECT RatingName FROM ParentalRatings WHERE RatingValue=2"), "PG");
  EXPECT_TRUE(sheet.ParentalNamesChanged);
  // The script runs as a process of its own, so its word may reach the record only after accept()
  // has returned.
  EXPECT_TRUE(WaitFor([this] { return Words().contains(QStringLiteral("setrunauto")); })) << Words().toStdString();
  // The size is static and would carry over into later tests of the same process.
  CImageHelper::SetThumbnailSize(160);
}

TEST_F(COptionsPagesTest, StartWithLoginWritesAndRemovesTheAutostartEntry) {
  // On comes first, so that the second round has an entry to remove.
  for (const bool on : {true, false}) {
    Sheet();
    Show<CPPOptionsGeneral>(kGeneral).StartWithLogin->setChecked(on);
    ASSERT_TRUE(Accept());
    EXPECT_EQ(CAutostartEntry::IsInstalled(), on);
    // The entry has to lie below the test's root; otherwise the test would change the autostart
    // folder of whoever runs it.
    EXPECT_TRUE(CAutostartEntry::FilePath().startsWith(QString::fromStdString(Root() + "config/autostart/")));
    if (!on) continue;
    QFile entry(CAutostartEntry::FilePath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The newline in front makes Exec a line of its own, and the quote shows that the program path
    // is quoted, which a path with spaces needs.
    EXPECT_TRUE(entry.readAll().contains("\nExec=\""));
  }
}

TEST_F(COptionsPagesTest, RefusedValuesKeepTheSheetOnTheirPage) {
  // Several values sit just past a limit: percent 9 is below 10, and thumbnail size 641 is above
  // 640. Port 123456 has six digits, while 70000 has five, as many as the accepted 54321, but
  // exceeds 65535, the highest port number.
  const struct {
    int page;
    std::function<void(CPSOptions&)> set;
    QString message;
  } cases[] = {
      {kServer, [](CPSOptions& s) { static_cast<CPPOptionsServer*>(s.Page(kServer))->Name->setText("ab"); }, CMsg(646)},
      {kServer, [](CPSOptions& s) { static_cast<CPPOptionsServer*>(s.Page(kServer))->Name->setText("Den.tv"); },
       CMsg(646)},
      {kServer, [](CPSOptions& s) { static_cast<CPPOptionsServer*>(s.Page(kServer))->Port->setText("123456"); },
       CMsg(647)},
      {kServer, [](CPSOptions& s) { static_cast<CPPOptionsServer*>(s.Page(kServer))->Port->setText("70000"); },
       CMsg(647)},
      {kServer, [](CPSOptions& s) { static_cast<CPPOptionsServer*>(s.Page(kServer))->Percent->setText("9"); },
       FormatMsg(48139, {"10", "100"})},
      {kTranscoding,
       [](CPSOptions& s) {
         auto* page = static_cast<CPPOptionsTranscoding*>(s.Page(kTranscoding));
         page->LimitSize->setChecked(true);
         page->MaxSize->setText("10000");
       },
       CMsg(648)},
      {kTranscoding,
       [](CPSOptions& s) {
         auto* page = static_cast<CPPOptionsTranscoding*>(s.Page(kTranscoding));
         page->LimitAge->setChecked(true);
         page->MaxAge->setText("121");
       },
       CMsg(649)},
      {kAdvanced,
       [](CPSOptions& s) { static_cast<CPPOptionsAdvanced*>(s.Page(kAdvanced))->ThumbnailSize->setText("641"); },
       FormatMsg(48139, {"160", "640"})},
      {kDefaults, [](CPSOptions& s) { static_cast<CPPOptionsDefaults*>(s.Page(kDefaults))->Languages->setText("de en"); },
       CMsg(298)},
      {kParental, [](CPSOptions& s) { static_cast<CPPOptionsParental*>(s.Page(kParental))->Names[0]->clear(); },
       CMsg(291)},
  };
  for (const auto& c : cases) {
    CPSOptions& sheet = Sheet();
    // A page exists only once it has been shown, and the setters cast and dereference it
    // unchecked, so the page is activated before its setter runs.
    ASSERT_TRUE(sheet.SetActivePage(c.page));
    c.set(sheet);
    // Both ways off the page are tried, switching to another page and pressing OK. Either one must
    // leave the refused page active, so that the value can be corrected there.
    EXPECT_FALSE(sheet.SetActivePage(kGeneral));
    EXPECT_EQ(LastPrompt(), c.message);
    EXPECT_FALSE(Accept()) << c.message.toStdString();
    EXPECT_EQ(sheet.ActiveIndex(), c.page);
  }
  // What the patterns accept.
  for (const char* name : {"Den TV (2)", "Bob's_tv-1"})
    EXPECT_TRUE(MatchesWhole(CPPOptionsServer::kNamePattern, QString::fromLatin1(name))) << name;
  // An empty list, a trailing comma and an apostrophe between two codes all pass. What the pattern
  // insists on is codes of two lower-case letters, which deu and DE break.
  for (const char* languages : {"", "de,en", "de,", "de'en"})
    EXPECT_TRUE(MatchesWhole(CPPOptionsDefaults::kLanguagePattern, QString::fromLatin1(languages))) << languages;
  for (const char* languages : {"deu", "DE"})
    EXPECT_FALSE(MatchesWhole(CPPOptionsDefaults::kLanguagePattern, QString::fromLatin1(languages))) << languages;
}

TEST_F(COptionsPagesTest, GeneralPageTrayRuleThemeAndResets) {
  const QString section = QString::fromLatin1(vxm::settings::kSection);
  // 12 is not a theme of the list. The page shows it as entry 0, and the accepted sheet at the end
  // writes that 0 over it.
  CProfile::WriteInt(section, QString::fromLatin1(vxm::settings::kColorTheme.key), 12);
  CProfile::WriteBinary(QString::fromLatin1(vxm::settings::kLayoutsSection), QStringLiteral("VXMLayout"), "saved");
  CPSOptions& sheet = Sheet();
  auto& general = Show<CPPOptionsGeneral>(kGeneral);
  EXPECT_EQ(general.Theme->currentIndex(), 0);
  general.MinimizeOnClose->setChecked(true);
  // click() emits clicked() as a user's click does, while setChecked() would emit toggled() alone.
  // Switching the tray box off both clears and disables the close box; switching it on again
  // enables that box but does not bring its tick back.
  general.AlwaysShowTray->click();  // off
  EXPECT_FALSE(general.MinimizeOnClose->isChecked());
  EXPECT_FALSE(general.MinimizeOnClose->isEnabled());
  general.AlwaysShowTray->click();  // on again
  EXPECT_TRUE(general.MinimizeOnClose->isEnabled());
  EXPECT_FALSE(general.MinimizeOnClose->isChecked());
  general.OnResetLayout();
  sheet.reject();  // the reset stays done
  EXPECT_TRUE(sheet.LayoutReset);
  EXPECT_TRUE(CProfile::GetBinary(QString::fromLatin1(vxm::settings::kLayoutsSection), QStringLiteral("VXMLayout"))
                  .isEmpty());

  // The rejected sheet stored no theme. A new one is accepted with its General page shown, since a
  // page that was never shown writes nothing.
  Sheet();
  Show<CPPOptionsGeneral>(kGeneral);
  ASSERT_TRUE(Accept());
  // The default of -1 tells a stored 0 from a missing value.
  EXPECT_EQ(CProfile::GetInt(section, QString::fromLatin1(vxm::settings::kColorTheme.key), -1), 0);
}

TEST_F(COptionsPagesTest, UpdateFoldersEnableRulesAndAnUnshownPageWritesNothing) {
  CDBUpdateFolderSettings stored;
  Config().GetUpdateFolderSettings(stored);
  stored.Setting5 = true;
  // A bit the Advanced page has no switch for. It must survive an OK in which that page was never
  // shown.
  stored.Setting9 = 0x80;
  ASSERT_TRUE(Config().SetUpdateFolderSettings(stored));
  ASSERT_TRUE(Config().SetThumbnailSize(300));
  Sheet(CPSOptions::kGeneral | CPSOptions::kAddFiles | CPSOptions::kAdvanced);
  // Position 1 among the three pages of this mask, where kAddFiles would be 2 and give the
  // Advanced page.
  auto& page = Show<CPPOptionsAddFiles>(1);
  // The reload box depends on two others. It becomes usable once updating is on, and is disabled
  // again when creating thumbnails goes off, although updating is still on.
  page.UpdateExisting->click();  // on
  EXPECT_TRUE(page.ReloadThumbnails->isEnabled());
  page.CreateThumbs->click();  // off
  EXPECT_FALSE(page.ReloadThumbnails->isEnabled());
  EXPECT_FALSE(page.ExternalThumbs->isEnabled());
  EXPECT_TRUE(page.ExternalThumbs->isChecked());  // disabled boxes keep their state
  ASSERT_TRUE(Accept());
  EXPECT_EQ(Number(Config(), "SELECT Setting5 FROM UpdateFolderSettings"), 1);
  EXPECT_EQ(Number(Config(), "SELECT Setting7 FROM UpdateFolderSettings"), 0);
  EXPECT_EQ(Number(Config(), "SELECT Setting9 FROM UpdateFolderSettings"), 0x80);
  EXPECT_EQ(Number(Config(), "SELECT ThumbnailSize FROM Config"), 300);  // Advanced never showed
}

// Points the config at a folder with one output of each of three kinds, so that moves and
// deletions work on real files. Both paths end in a slash, because file names are appended to them
// directly.
class CTranscodingFolderTest : public COptionsPagesTest {
protected:
  void SetUp() override {
    COptionsPagesTest::SetUp();
    Old = Root() + "old-transcoding/";
    New = Root() + "new-place/";
    for (const char* output : {"vxmv/1-41.vxmv", "vxma/2-40.vxma", "vxmt/3-13.vxmt"}) WriteFile(Old + output);
    QDir().mkpath(QString::fromStdString(New));
    ASSERT_TRUE(Config().SetPathToTranscoding(Old));
  }
  std::string Old, New;
};

TEST_F(CTranscodingFolderTest, MovingTheFolderMovesTheOutputsAndAsksForARestart) {
  ASSERT_TRUE(Config().SetServerNameAndPort("Before", 50001));
  // The first link of the move question lets the move go ahead.
  Prompt.Answers = {kFirstLinkId};
  const QString target = QString::fromStdString(New);
  // Queued before the command runs, because Execute returns only after the sheet has closed. The
  // callback is the place where the sheet can be worked.
  OnNextDialog<CPSOptions>([target](CPSOptions& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(kFileLocations));
    auto* page = static_cast<CPPOptionsFileLocations*>(sheet.Page(kFileLocations));
    page->Edit(CPPOptionsFileLocations::kTranscoding)->setText(target);
    sheet.accept();
  });
  Frame().Commands().Execute(vxm::cmd::kOptions);
  // The outputs go into a folder of their own inside the chosen one, and the config stores that
  // longer path, not the path that was typed.
  const std::string moved = New + "Vexmira_Transcoding/";
  for (const char* output : {"vxmv/1-41.vxmv", "vxma/2-40.vxma", "vxmt/3-13.vxmt"}) {
    EXPECT_TRUE(Exists(moved + output)) << output;
    EXPECT_FALSE(Exists(Old + output)) << output;
  }
  // The old folder held nothing but outputs, so it is removed as well.
  EXPECT_FALSE(Exists(Old));
  EXPECT_EQ(Config().GetPathToTranscoding(), moved);
  // The move question must come first and the restart notice last. Other prompts may come between
  // them, so only a minimum is required.
  ASSERT_GE(Prompt.Requests.size(), 2u);
  EXPECT_EQ(Prompt.Requests.front().mainInstruction, CMsg(634).Text());
  EXPECT_EQ(LastPrompt(), CMsg(614).Text());
}

// The work stopped for a move (every job cancelled) but the server would not
// stop: the move does not go on, nothing more of the page is stored, and the
// sheet still closes with the shutdown the stopped work needs.
TEST_F(CTranscodingFolderTest, AMoveWhoseServerCannotBeStoppedStillShutsDown) {
  Service.State = vxm::service::kRunning;  // and the frame's server program is missing
  Prompt.Answers = {kFirstLinkId};
  const QString target = QString::fromStdString(New);
  const QString artwork = QString::fromStdString(Root());
  // The sheet is at hand only inside the callback, so its result is copied out there.
  bool accepted = false;
  OnNextDialog<CPSOptions>([&](CPSOptions& sheet) {
    ASSERT_TRUE(sheet.SetActivePage(kFileLocations));
    auto* page = static_cast<CPPOptionsFileLocations*>(sheet.Page(kFileLocations));
    page->Edit(CPPOptionsFileLocations::kTranscoding)->setText(target);
    // This folder exists, so a missing folder cannot be the reason why the path is not stored.
    page->Edit(CPPOptionsFileLocations::kArtwork)->setText(artwork);
    sheet.accept();
    accepted = sheet.result() == QDialog::Accepted;
  });
  Frame().Commands().Execute(vxm::cmd::kOptions);
  EXPECT_TRUE(accepted);
  QStringList shown;
  for (const CPromptRequest& request : Prompt.Requests) shown << request.mainInstruction;
  // The whole sequence is compared, so an extra prompt or another order fails too: the move
  // question, the message about the server, then the shutdown notice.
  EXPECT_EQ(shown, (QStringList{CMsg(634), CMsg(640), CMsg(614)}));
  EXPECT_EQ(Config().GetPathToTranscoding(), Old);
  EXPECT_TRUE(Exists(Old + "vxmv/1-41.vxmv"));
  EXPECT_NE(Config().GetPathToArtwork(), artwork.toStdString());
}

// Counts the device-list refreshes that reach a window.
class CDeviceUpdates : public QObject {
public:
  int count = 0;
  // The comparison adds 1 for a match and 0 otherwise. Returning false lets the event go on to the
  // window, so counting does not change what the window does.
  bool eventFilter(QObject*, QEvent* event) override {
    count += event->type() == CRegisteredMessages::UpdateDevices();
    return false;
  }
};

// Reset Layout holds through a later sheet that leaves it alone, so the exit
// stores no layout; closing a sheet, OK or Cancel, asks the network nothing.
TEST_F(COptionsPagesTest, ALayoutResetHoldsThroughALaterSheetAndClosingOneSearchesNothing) {
  // The main window is made first, because the application object and its device view are used
  // right below.
  CMainFrame& frame = Frame();
  CDeviceUpdates updates;
  ASSERT_NE(CVexmiraMediaApp::Instance()->DevicesView.data(), nullptr);
  CVexmiraMediaApp::Instance()->DevicesView->installEventFilter(&updates);
  OnNextDialog<CPSOptions>([](CPSOptions& sheet) {
    // The button is found by its caption and clicked with the mouse, which also tests that it is
    // connected to the reset.
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
      if (button->text() == CMsg(48110).Text()) QTest::mouseClick(button, Qt::LeftButton);
    sheet.reject();
  });
  frame.Commands().Execute(vxm::cmd::kOptions);
  OnNextDialog<CPSOptions>([](CPSOptions& sheet) { sheet.accept(); });
  frame.Commands().Execute(vxm::cmd::kOptions);
  // A refresh that was posted would still be waiting in the queue, so pending events are delivered
  // before the count is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(updates.count, 0);
  CVexmiraMediaApp::Instance()->DevicesView->removeEventFilter(&updates);
  frame.Commands().Execute(vxm::cmd::kAppExit);
  // Empty only if the reset removed the stored layout and the exit did not write the current one
  // back.
  EXPECT_TRUE(CProfile::GetBinary(QString::fromLatin1(vxm::settings::kLayoutsSection), QStringLiteral("VXMLayout")).isEmpty());
}

// Paths compare exactly: a transcoders folder differing only in letter case
// is another folder, stored, with the restart it needs.
TEST_F(COptionsPagesTest, ATranscodersFolderDifferingInCaseIsStored) {
  const std::string lower = Root() + "tools/";
  const std::string upper = Root() + "Tools/";
  // Both folders are made, so each path names an existing folder on a file system that tells case
  // apart.
  for (const std::string& folder : {lower, upper}) QDir().mkpath(QString::fromStdString(folder));
  ASSERT_TRUE(Config().SetPathToTranscoders(lower));
  CPSOptions& sheet = Sheet();
  auto& page = Show<CPPOptionsFileLocations>(kFileLocations);
  page.Edit(CPPOptionsFileLocations::kTranscoders)->setText(QString::fromStdString(upper));
  ASSERT_TRUE(Accept());
  EXPECT_EQ(Config().GetPathToTranscoders(), upper);
  EXPECT_TRUE(sheet.RestartRequired);
}

TEST_F(CTranscodingFolderTest, MovingIntoASubfolderOrCancellingStoresNothing) {
  // The first target lies inside the folder to be moved and is refused without a question, so it
  // needs no answer. The second is allowed, but the question about it is cancelled.
  const struct {
    std::string target;
    std::deque<int> answers;
    int message;
  } cases[] = {{"old-transcoding/inner/", {}, 48197}, {"new-place/", {kIdCancel}, 634}};
  // The inner folder exists, so the refusal is about where it lies and not about a missing folder.
  QDir().mkpath(QString::fromStdString(Old + "inner"));
  for (const auto& c : cases) {
    Prompt.Answers = c.answers;
    CPSOptions& sheet = Sheet();
    auto& server = Show<CPPOptionsServer>(kServer);
    // The Server page comes before File Locations in page order. A sheet that stored page by page
    // would already have written this name when the later page refuses.
    server.Name->setText(QStringLiteral("Not stored"));
    auto& page = Show<CPPOptionsFileLocations>(kFileLocations);
    page.Edit(CPPOptionsFileLocations::kTranscoding)->setText(QString::fromStdString(Root() + c.target));
    EXPECT_FALSE(Accept());
    EXPECT_EQ(LastPrompt(), CMsg(c.message).Text());
    EXPECT_EQ(sheet.ActiveIndex(), kFileLocations);
    EXPECT_TRUE(Exists(Old + "vxmv/1-41.vxmv"));
    EXPECT_EQ(Config().GetPathToTranscoding(), Old);
    // Nor is anything of the other pages.
    EXPECT_NE(Text(Config(), "SELECT ServerName FROM Config"), "Not stored");
  }
}

TEST_F(CTranscodingFolderTest, TheDatabasesMoveWaitsForTheExitAndYieldsToATranscodingMove) {
  const std::string databases = Root() + "new-databases/";
  QDir().mkpath(QString::fromStdString(databases));
  // The second link leaves nothing pending and needs no restart, while the first keeps the typed
  // folder for the exit and needs one. When the transcoding folder moves in the same OK, its
  // question is the only one, the restart comes from that move, and the databases folder is
  // dropped.
  const struct {
    bool moveTranscoding;
    std::deque<int> answers;
    QString pending;
    bool restart;
  } cases[] = {
      {false, {kFirstLinkId + 1}, QString(), false},
      {false, {kFirstLinkId}, QString::fromStdString(databases), true},
      {true, {kFirstLinkId}, QString(), true},  // no question about the databases
  };
  for (const auto& c : cases) {
    Frame().Commands();  // the application object holds the pending folder
    CVexmiraMediaApp::Instance()->PendingDatabaseFolder.clear();
    // Emptied for each case, so the count of one below covers this case alone.
    Prompt.Requests.clear();
    Prompt.Answers = c.answers;
    CPSOptions& sheet = Sheet();
    auto& page = Show<CPPOptionsFileLocations>(kFileLocations);
    page.Edit(CPPOptionsFileLocations::kDatabases)->setText(QString::fromStdString(databases));
    if (c.moveTranscoding) page.Edit(CPPOptionsFileLocations::kTranscoding)->setText(QString::fromStdString(New));
    ASSERT_TRUE(Accept());
    EXPECT_EQ(CVexmiraMediaApp::Instance()->PendingDatabaseFolder, c.pending);
    EXPECT_EQ(sheet.RestartRequired, c.restart);
    ASSERT_EQ(Prompt.Requests.size(), 1u);
    EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(c.moveTranscoding ? 634 : 752).Text());
  }
}

TEST_F(COptionsPagesTest, DefaultsShowStoredValuesWithinTheirLists) {
  // 0 and 1 are shown as they are. 7 and -1 lie outside the list and are shown as entry 2, which
  // OK then stores in their place.
  const struct {
    int engine;
    int shown;
  } cases[] = {{0, 0}, {1, 1}, {7, 2}, {-1, 2}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Config().SetDefaultOnlineVideoEngine(c.engine));
    Sheet();
    auto& page = Show<CPPOptionsDefaults>(kDefaults);
    EXPECT_EQ(page.Engine->currentIndex(), c.shown) << c.engine;
    page.Languages->setText(QStringLiteral("de,en"));
    ASSERT_TRUE(Accept());
    EXPECT_EQ(Config().GetDefaultOnlineVideoEngine(), c.shown);
    EXPECT_EQ(Config().GetTheMovieDBLanguage(), "de,en");
  }
}

// The extension alone does not make a file an output: 1-41.vxmv is deleted, while holiday.vxmv in
// the same folder stays.
TEST_F(CTranscodingFolderTest, DeleteButtonsRemoveOnlyTheTranscodersOutputs) {
  WriteFile(Old + "notes.txt");
  WriteFile(Old + "vxmv/holiday.vxmv");  // not an output name
  WriteFile(Old + "vxmt/4-13.VXMT");     // extension case differs: not an output
  Sheet();
  auto& page = Show<CPPOptionsTranscoding>(kTranscoding);
  Prompt.Answers = {kIdYes};
  // Removes the video and audio outputs; the thumbnails in vxmt have a button of their own.
  page.OnDeleteTranscoded();
  EXPECT_FALSE(Exists(Old + "vxmv/1-41.vxmv"));
  EXPECT_FALSE(Exists(Old + "vxma/2-40.vxma"));
  EXPECT_TRUE(Exists(Old + "vxmt/3-13.vxmt"));
  Prompt.Answers = {kIdNo};
  page.OnDeleteThumbnails();
  EXPECT_TRUE(Exists(Old + "vxmt/3-13.vxmt"));
  Prompt.Answers = {kIdYes};
  page.OnDeleteThumbnails();
  EXPECT_FALSE(Exists(Old + "vxmt/3-13.vxmt"));
  for (const char* foreign : {"notes.txt", "vxmv/holiday.vxmv", "vxmt/4-13.VXMT"})
    EXPECT_TRUE(Exists(Old + foreign)) << foreign;
  // The size text may be filled in after the deletion has returned, so it is waited for.
  EXPECT_TRUE(WaitFor([&page] { return page.SizeText->text().contains(QStringLiteral("bytes")); }));
}

}  // namespace
