// The options sheet's navigator, the page sheet every sheet shares, the
// colour themes and the language switch renaming the built-in folders.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

#include "manager/ManagerDBEnv.h"
#include "manager/dialogs/OptionsTreeNavigator.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/dialogs/PropertyPage.h"
#include "manager/shell/ColorTheme.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/Profile.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/StringTable.h"
#include "platform/ChangeEventSocket.h"

#include "manager/views/ReportModel.h"
#include "manager/views/VexmiraMediaView.h"

#include "manager/views/VexmiraMediaTreeView.h"

namespace {

// Drives page sheets through their navigator tree, first with the options pages and then with
// small recording pages, and checks what a change of theme or language does to the whole
// application. The sheet makes a page when it is first activated, asks the active page before
// leaving it, and on OK applies the pages that were made, in page order. The language test follows
// one switch through the databases, the open views and the message to the server. TreeTexts also
// expects the navigator to be flat, with no entry below another.
QStringList TreeTexts(const QTreeWidget& tree) {
  QStringList texts;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    texts << tree.topLevelItem(i)->text(0);
    EXPECT_EQ(tree.topLevelItem(i)->childCount(), 0);
  }
  return texts;
}

class COptionsTest : public CManagerDBEnv {};

TEST_F(COptionsTest, NavigatorListsThePagesOfTheMaskInPageOrder) {
  // 0x377 has eight bits set, one for each page, and leaves out 0x8 and 0x80. 0x44 is 0x4 and
  // 0x40, the third and the sixth of those bits, hence the third and the sixth caption.
  const struct {
    uint32_t mask;
    QStringList captions;
  } cases[] = {
      {0x377,
       {"General", "Server", "Update Folders", "Transcoding", "File Locations", "Advanced", "Defaults",
        "Parental Ratings"}},
      {0x44, {"Update Folders", "Advanced"}},
      {0x88, {}},  // bits that name no page
  };
  for (const auto& c : cases) {
    CPSOptions sheet(QStringLiteral("Options"), nullptr, c.mask);
    sheet.SetNavigator(std::make_unique<COptionsTreeNavigator>(c.mask));
    // The result is not checked, because with mask 0x88 there is no page to activate.
    sheet.SetActivePage(0);
    EXPECT_EQ(sheet.PageCount(), c.captions.size()) << c.mask;
    EXPECT_EQ(TreeTexts(*sheet.NavigatorTree()), c.captions) << c.mask;
  }
  // The Options command shows all eight.
  int items = -1;
  // The count stays at -1 if the command opens no sheet, so that case fails as well.
  OnNextDialog<CPSOptions>([&items](CPSOptions& sheet) {
    items = sheet.NavigatorTree()->topLevelItemCount();
    sheet.reject();
  });
  Frame().Commands().Execute(vxm::cmd::kOptions);
  EXPECT_EQ(items, 8);
}

// A page that records what it is asked and refuses to be left while it holds "bad".
class CRecordingPage : public CPropertyPage {
public:
  CRecordingPage(int index, std::vector<int>& applied) : m_index(index), m_applied(applied) {}
  void OnCreate() override {
    Edit = new QLineEdit(this);
    (new QVBoxLayout(this))->addWidget(Edit);
  }
  bool OnKillActive() override { return Edit->text() != QStringLiteral("bad"); }
  bool OnApply() override {
    m_applied.push_back(m_index);
    return true;
  }
  // Null until OnCreate has run.
  QLineEdit* Edit = nullptr;

private:
  const int m_index;
  // Shared by all pages of the sheet, so the order of its entries is the order of the OnApply
  // calls.
  std::vector<int>& m_applied;
};

class CPropertySheetTest : public CManagerTestEnv {
protected:
  void SetUp() override {
    CManagerTestEnv::SetUp();
    // The sheet is given a factory, not a page. The index is captured by value, because the loop
    // variable is gone by the time the factory runs.
    for (int i = 0; i < 3; ++i)
      Sheet.AddPage(QStringLiteral("Page %1").arg(i), [this, i] { return new CRecordingPage(i, Applied); });
  }
  CRecordingPage* Page(int i) { return static_cast<CRecordingPage*>(Sheet.Page(i)); }

  // Declared before Sheet and so destroyed after it, because the pages hold a reference to it.
  std::vector<int> Applied;
  CPropertySheet Sheet{QStringLiteral("Sheet"), nullptr};
};

TEST_F(CPropertySheetTest, OnlyPagesShownApplyInPageOrder) {
  // Page 2 is visited before page 0, so the expected {0, 2} shows that page order counts and not
  // the order of visits.
  ASSERT_TRUE(Sheet.SetActivePage(2));
  ASSERT_TRUE(Sheet.SetActivePage(0));
  EXPECT_EQ(Sheet.Page(1), nullptr);  // never shown, never made
  Sheet.accept();
  EXPECT_EQ(Sheet.result(), QDialog::Accepted);
  EXPECT_EQ(Applied, (std::vector<int>{0, 2}));
}

TEST_F(CPropertySheetTest, RefusedValueKeepsTheSheetOnItsPage) {
  ASSERT_TRUE(Sheet.SetActivePage(0));
  Page(0)->Edit->setText(QStringLiteral("bad"));
  // Through the navigator, as the user leaves the page.
  QTreeWidget& tree = *Sheet.NavigatorTree();
  // The tree has already moved its selection when the page refuses, so the sheet must set it back;
  // otherwise the tree would mark page 1 while page 0 is showing.
  tree.setCurrentItem(tree.topLevelItem(1));
  EXPECT_EQ(Sheet.ActiveIndex(), 0);
  EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
  // The page being left is asked before the next one is made, so a refusal leaves page 1 unmade.
  EXPECT_EQ(Sheet.Page(1), nullptr);
  Sheet.accept();
  EXPECT_NE(Sheet.result(), QDialog::Accepted);
  EXPECT_TRUE(Applied.empty());

  Page(0)->Edit->setText(QStringLiteral("good"));
  tree.setCurrentItem(tree.topLevelItem(1));
  EXPECT_EQ(Sheet.ActiveIndex(), 1);
  Sheet.accept();
  EXPECT_EQ(Sheet.result(), QDialog::Accepted);
  EXPECT_EQ(Applied, (std::vector<int>{0, 1}));
}

TEST_F(COptionsTest, ThemesMapToThreePalettes) {
  // The cases take the ends of the ranges: 1 and 4 are light, 5 and 8 dark, 9 light again. 12 and
  // -1 name no theme and fall back to the system palette.
  const struct {
    int value;
    EThemePalette palette;
  } cases[] = {{0, EThemePalette::kSystem},  {1, EThemePalette::kLight}, {4, EThemePalette::kLight},
               {5, EThemePalette::kDark},    {8, EThemePalette::kDark},  {9, EThemePalette::kLight},
               {12, EThemePalette::kSystem}, {-1, EThemePalette::kSystem}};
  for (const auto& c : cases) EXPECT_EQ(CColorTheme::PaletteOf(c.value), c.palette) << c.value;

  CProfile::WriteInt(vxm::settings::kSection, vxm::settings::kColorTheme.key, 12);
  EXPECT_EQ(CColorTheme::Stored(), 0);
  CMainFrame& frame = Frame();
  // Taken before any theme is set, so that theme 0 can be checked to bring exactly this colour
  // back.
  const QColor system = QApplication::palette().color(QPalette::Window);
  frame.SetColorTheme(6);
  EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
  EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
  frame.SetColorTheme(0);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), system);
}

TEST_F(COptionsTest, LanguageSwitchRenamesTheBuiltInFoldersAndTellsTheServer) {
  const QString program = QString::fromStdString(Root()) + QStringLiteral("VexmiraMedia");
  // The translation is copied next to the program path under the program's name, and the frame is
  // then made with that path, so that the language list can find it.
  ASSERT_TRUE(QFile::copy(QStringLiteral(VXM_TEST_TRANSLATIONS "VexmiraMedia_de_DE.qm"),
                          program + QStringLiteral("_de_DE.qm")));
  CMainFrame& frame = Frame(program);
  ASSERT_TRUE(frame.InitialPopulate());
  CLanguageSupport& language = CVexmiraMediaApp::Instance()->Language();
  language.GetAvailableLanguages();
  const int german = language.AvailableLanguages().indexOf(QStringLiteral("de_DE"));
  ASSERT_GE(german, 0);
  std::vector<int64_t> videos;
  Main().GetDefaultFolderIDs(videos, 2);
  ASSERT_FALSE(videos.empty());
  // The switch writes the German title over a name the user gave as well.
  ASSERT_TRUE(Main().SetFolderTitle(videos[0], "Renamed by the user"));
  // Emptied so that the single entry counted later can come only from the switch.
  Helper().ClearUpdateIDs();

  CChangeEventSocket server;
  std::string error;
  // Bound before the command runs, since a message sent while nobody listens on the socket would
  // be lost.
  ASSERT_TRUE(server.Bind(CChangeEventSocket::SocketPath(1), error)) << error;
  auto* items = qobject_cast<CVexmiraMediaView*>(CVexmiraMediaApp::Instance()->ItemView.data());
  ASSERT_NE(items, nullptr);
  QSignalSpy captions(items->Model(), &QAbstractItemModel::headerDataChanged);
  frame.Commands().Execute(vxm::cmd::kFirstLanguage + german);

  // The tree and the list's column captions follow at once.
  auto* tree = qobject_cast<CVexmiraMediaTreeView*>(CVexmiraMediaApp::Instance()->TreeView.data());
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(tree->FindItem(videos[0]), nullptr);
  EXPECT_EQ(tree->FindItem(videos[0])->Folder->Title, "Meine Videos");
  EXPECT_GE(captions.count(), 1);

  const std::string id = std::to_string(videos[0]);
  EXPECT_EQ(Text(Main(), "SELECT Title FROM Folders WHERE ID=" + id), "Meine Videos");
  EXPECT_EQ(Text(Main(), "SELECT SortTitle FROM Folders WHERE ID=" + id), "Meine Videos");
  std::vector<int64_t> artists;
  Main().GetDefaultFolderIDs(artists, 19);
  ASSERT_FALSE(artists.empty());
  EXPECT_EQ(Text(Main(), "SELECT Title FROM Folders WHERE ID=" + std::to_string(artists[0])), "Artist / Album");
  EXPECT_EQ(Number(Helper(), "SELECT COUNT(*) FROM UpdateIDs WHERE FolderID=" + id), 1);
  // Wait gives a set of bits, and bit 7 must be among them; other events may have arrived with it.
  EXPECT_TRUE(server.Wait(-1, 5000) & (1 << 7));
  // The string table is shared by the whole process, so later tests would get German texts without
  // this.
  CStringTable::Instance().SetTranslator(nullptr);
}

}  // namespace
