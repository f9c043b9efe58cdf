// The built-in pictures through the core's image helper, the combo boxes'
// fixed lists, the pickers' time helpers and the page-sheet placement.
#include <gtest/gtest.h>

#include <FreeImagePlus.h>
#include <QBuffer>
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <memory>

#include "core/info/ImageHelper.h"
#include "manager/FakeViews.h"
#include "manager/ManagerTestEnv.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/PngResources.h"
#include "manager/shell/WindowHelpers.h"

namespace {

// Exercises the shell's small helpers on real Qt widgets and on PNG bytes, mostly without a main
// window. Pictures go from resource bytes through scaling to a PNG thumbnail, and failures are
// followed through the log. Combo lists, time formats and sheet placement are checked by the state
// the widget is left in. The help test is the one that builds an application and a main frame, and
// it catches the opened address in a text browser. Tests that need the log, the prompts or the
// test folder use the fixture; the others are plain tests.
class CShellHelpersTest : public CManagerTestEnv {};

// Encodes a one-colour picture in memory, so a test can choose the exact proportions without a
// fixture file.
QByteArray PngOf(int width, int height, QImage::Format format) {
  QImage image(width, height, format);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST_F(CShellHelpersTest, BuiltInPicturesAreFittedByWidth) {
  // The fixture picture 900 is 300 x 200.
  EXPECT_EQ(CPngResources::Bytes(900).left(8), QByteArray("\x89PNG\r\n\x1a\n"));
  const QImage small = CPngResources::Picture(900, 56);
  EXPECT_EQ(small.size(), QSize(56, 38));  // 37.3 rounded up to even
  // A box wider than the picture does not enlarge it: 300 x 200 stays as it is at 400.
  EXPECT_EQ(CPngResources::Picture(900, 400).size(), QSize(300, 200));

  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  ASSERT_TRUE(CPngResources::ThumbnailPng(900, 56, data, size));
  QImage thumbnail;
  ASSERT_TRUE(thumbnail.loadFromData(data.get(), static_cast<int>(size), "PNG"));
  EXPECT_EQ(thumbnail.width(), 56);

  // A picture taller than the box but not wider stays as it is.
  const QByteArray tall = PngOf(40, 300, QImage::Format_ARGB32);
  // The box limits the width alone: 40 is already below 56, so the height of 300 is not reduced.
  CImageHelper helper;
  fipImage image;
  ASSERT_TRUE(helper.GetFileThumbnail(901, reinterpret_cast<const uint8_t*>(tall.constData()),
                                      static_cast<uint32_t>(tall.size()), 56, image));
  EXPECT_EQ(image.getWidth(), 40u);
  EXPECT_EQ(image.getHeight(), 300u);
}

TEST_F(CShellHelpersTest, MissingOrBrokenPicturesAreLogged) {
  EXPECT_TRUE(CPngResources::Bytes(4242).isEmpty());
  EXPECT_TRUE(CPngResources::Picture(4242, 56).isNull());
  // Two lookups of the missing picture came before this, yet one message is expected.
  EXPECT_EQ(LogCount("Failed to find resource 4242 with error 2"), 1);
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 77;
  EXPECT_FALSE(CPngResources::ThumbnailPng(4242, 56, data, size));
  // A failed call must leave the caller's size alone; 77 is a marker that would show a write.
  EXPECT_EQ(size, 77u);

  CImageHelper helper;
  // Starts like a PNG but breaks off within the signature, so decoding has to fail.
  const uint8_t junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
  fipImage image;
  EXPECT_FALSE(helper.GetFileThumbnail(902, junk, sizeof junk, 56, image));
  EXPECT_FALSE(helper.GetFileThumbnail(902, junk, sizeof junk, 56, data, size));
  // One message from each overload: the one that fills an image and the one that returns PNG
  // bytes.
  EXPECT_EQ(LogCount("Unable to load resource 902"), 2);
}

TEST_F(CShellHelpersTest, ComboListsCarryTheDesignedValues) {
  QComboBox criteria;
  criteria.addItem(QStringLiteral("stale"));
  // Filling replaces what the box held: the stale entry is gone and the prompt entry is first, so
  // the real criteria begin at index 1.
  CGUIFuncs::FillComboCriteriaFields(&criteria, false);
  ASSERT_EQ(criteria.count(), 24);
  EXPECT_EQ(criteria.itemText(0), QStringLiteral("<select criteria>"));
  EXPECT_EQ(criteria.itemData(1).toInt(), 100);
  EXPECT_EQ(criteria.itemText(6), QStringLiteral("Bitrate"));
  EXPECT_EQ(criteria.itemData(23).toInt(), 9);

  QComboBox orderBy;
  CGUIFuncs::FillComboCriteriaFields(&orderBy, true);
  // The order matters as well as the values. This variant has no prompt entry, so index 0 is
  // already a criterion, and index 11 with value 201 is the one shown as Random.
  const int expected[] = {21, 17, 25, 26, 22, 20, 13, 10, 18, 8, 14, 201, 7, 11, 19, 27, 1, 12, 9};
  ASSERT_EQ(orderBy.count(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < orderBy.count(); ++i) EXPECT_EQ(orderBy.itemData(i).toInt(), expected[i]) << i;
  EXPECT_EQ(orderBy.itemText(11), QStringLiteral("Random"));

  QComboBox codePages;
  codePages.addItem(QStringLiteral("kept"));
  CGUIFuncs::FillComboCodePages(&codePages);
  ASSERT_EQ(codePages.count(), 22);  // appended, not cleared
  EXPECT_EQ(codePages.itemText(1), QStringLiteral("Default"));
  EXPECT_EQ(codePages.itemData(21).toInt(), 852);
  EXPECT_EQ(codePages.itemText(19), QStringLiteral("Unicode (UTF8)"));

  QComboBox ratings;
  CGUIFuncs::FillComboParentalRatings(&ratings);
  ASSERT_EQ(ratings.count(), 8);
  EXPECT_EQ(ratings.itemData(7).toInt(), 7);
  EXPECT_EQ(ratings.itemText(0), QStringLiteral("Unknown"));
}

TEST(PickerTimes, SecondsLeaveTheFormat) {
  // The separator before the seconds goes with them, for one s or two, and whatever follows stays:
  // "h:mm:s tt" becomes "h:mm tt". A format without seconds comes back unchanged.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"HH:mm:ss", ":", "HH:mm"},
      {"h:mm:s tt", ":", "h:mm tt"},
      {"HH.mm", ".", "HH.mm"},
      {"h:mm:ss AP t", ":", "h:mm AP t"},
  };
  for (const auto& [format, separator, result] : cases)
    EXPECT_EQ(CGUIFuncs::RemoveSeconds(QString::fromLatin1(format), QString::fromLatin1(separator)),
              QString::fromLatin1(result))
        << format;
  QDateTimeEdit picker;
  CGUIFuncs::SetTimeFormatWithoutSeconds(&picker);
  EXPECT_FALSE(picker.displayFormat().contains(u's')) << picker.displayFormat().toStdString();
  EXPECT_FALSE(picker.displayFormat().contains(u't')) << picker.displayFormat().toStdString();
}

TEST(PickerTimes, EqualTimesMoveTheEndOneMinute) {
  const QDate day(2024, 3, 15);
  // The two times differ by 300 ms within the same second and still count as equal. The end moves
  // by one minute and keeps its own milliseconds: 10:00:00.600 becomes 10:01:00.600.
  QDateTimeEdit start(QDateTime(day, QTime(10, 0, 0, 300)));
  QDateTimeEdit end(QDateTime(day, QTime(10, 0, 0, 600)));
  CGUIFuncs::AdjustEqualTimes(&start, &end);
  EXPECT_EQ(end.dateTime(), QDateTime(day, QTime(10, 1, 0, 600)));
  // One whole second apart is enough to be left alone, and the function reports that by returning
  // false.
  QDateTime apart(day, QTime(10, 0, 1));
  EXPECT_FALSE(CGUIFuncs::AdjustEqualTimes(QDateTime(day, QTime(10, 0, 0)), apart));
  EXPECT_EQ(apart, QDateTime(day, QTime(10, 0, 1)));
  QDateTime invalid;
  EXPECT_FALSE(CGUIFuncs::AdjustEqualTimes(QDateTime(), invalid));
}

TEST_F(CShellHelpersTest, PageSheetsTakeThePlaceholdersPlace) {
  QWidget dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* placeholder = new QWidget;
  placeholder->setObjectName(QStringLiteral("sheetPlaceholder"));
  layout->addWidget(placeholder);
  auto* sheet = new QTabWidget;
  PlacePropertySheet(&dialog, sheet);
  EXPECT_EQ(sheet->parentWidget(), &dialog);
  // The sheet takes over the placeholder's index in the layout, and the placeholder is no longer
  // part of it.
  EXPECT_EQ(layout->indexOf(sheet), 0);
  EXPECT_EQ(layout->indexOf(placeholder), -1);

  QWidget bare;
  auto* unplaced = new QTabWidget(&bare);
  PlacePropertySheet(&bare, unplaced);  // no placeholder: nothing
  EXPECT_EQ(unplaced->parentWidget(), &bare);
  EXPECT_TRUE(Prompt.Requests.empty());
  // A null sheet is reported to the user through a prompt, unlike the missing placeholder above,
  // which passes silently.
  FitPropertySheet(&dialog, nullptr, placeholder);
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_TRUE(Prompt.Requests[0].mainInstruction.startsWith(QStringLiteral("ERROR!")));
}

// Help opens the page of its context from the program's help folder where one
// is installed, and does nothing where none is.
TEST_F(CShellHelpersTest, HelpOpensItsContextsPageOnlyWhereOneIsInstalled) {
  // The program path lies in the test's own folder, so the help folder looked up beside it is one
  // the test can create later.
  CVexmiraMediaApp app(QString::fromStdString(Root()) + QStringLiteral("VexmiraMedia"));
  CFakeViews views;
  CFakeServiceStatus service;
  CMainFrameSetup setup;
  // The setup holds plain pointers, so both fakes are declared before the frame and outlive it.
  setup.views = &views;
  setup.service = &service;
  CMainFrame frame(setup);
  QAction* help = frame.Commands().Action(vxm::cmd::kHelp);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));

  QTextBrowser opened;  // stands in for the desktop's browser
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "setSource");
  help->trigger();
  ShowHelp(12);
  // Neither the menu command nor the direct call opens an address or asks anything while no page
  // exists.
  EXPECT_TRUE(opened.source().isEmpty());
  EXPECT_TRUE(Prompt.Requests.empty());

  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Root() + "help")));
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "help/19.html", "<html><body>Main window</body></html>"));
  help->trigger();
  // The main window's command leads to context 19, hence 19.html.
  EXPECT_EQ(opened.source(), QUrl::fromLocalFile(QString::fromStdString(Root() + "help/19.html")));
  ShowHelp(12);  // another context without its page: nothing more opens
  EXPECT_EQ(opened.source(), QUrl::fromLocalFile(QString::fromStdString(Root() + "help/19.html")));
  // The handler is registered for the whole process, so it is taken out before the local browser
  // object goes away.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST(WindowHelpers, BringWindowToFrontRestoresAMinimisedWindow) {
  QWidget window;
  window.showMinimized();
  ASSERT_TRUE(window.isMinimized());
  BringWindowToFront(&window);
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
  QWidget hidden;
  BringWindowToFront(&hidden);
  EXPECT_TRUE(hidden.isVisible());
  // Null is an accepted argument; the test merely has to get past this call.
  BringWindowToFront(nullptr);
}

}  // namespace
