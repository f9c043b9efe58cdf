// The small controls of dialogs and views: the edit list box, the wide combo
// box, the browse edit and the report views' paint manager.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include "manager/dialogs/DlgEdit.h"
#include "manager/shell/MyBrowseEdit.h"
#include "manager/shell/MyComboBox.h"
#include "manager/shell/MyXTPEditListBox.h"
#include "manager/views/MyReportPaintManager.h"
#include "manager/ManagerTestEnv.h"

namespace {

// Gives each entry as text and user data, such as "b=2", so a move that left the data behind would
// show. A new entry without either reads "=".
QStringList Texts(const QListWidget& list) {
  QStringList texts;
  for (int i = 0; i < list.count(); ++i)
    texts << list.item(i)->text() + QLatin1Char('=') + list.item(i)->data(Qt::UserRole).toString();
  return texts;
}

// Runs `act` on the Edit dialog once it shows; closes it after 20 s.
void OnEditDialog(std::function<void(CDlgEdit*)> act) {
  // On the heap, because this function returns before the dialog opens. It must be called before
  // the dialog is started: a modal dialog blocks its caller, and only a timer can act inside its
  // event loop.
  auto* poll = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(poll, &QTimer::timeout, [poll, clock, act] {
    auto* dialog = qobject_cast<CDlgEdit*>(QApplication::activeModalWidget());
    // Another modal window or none at all gives null and the timer goes on; after 20 seconds it
    // gives up without running `act`.
    if (!dialog && clock->elapsed() < 20000) return;
    // Stopped before anything else, as a further tick would read the deleted clock or run `act`
    // twice. The timer is in its own signal here, so it is deleted later.
    poll->stop();
    poll->deleteLater();
    delete clock;
    if (dialog) act(dialog);
  });
  poll->start(10);
}

class EditControlsTest : public CManagerTestEnv {};

}  // namespace

TEST_F(EditControlsTest, EditListBoxAddsDeletesAndMovesEntries) {
  CMyXTPEditListBox box;
  QListWidget& list = *box.List();
  for (int i = 0; i < 3; ++i) {
    list.addItem(QString(QChar(u'a' + i)));
    list.item(i)->setData(Qt::UserRole, i + 1);
  }
  struct Step {
    void (CMyXTPEditListBox::*action)();
    QStringList entries;
    int current;
  };
  list.setCurrentRow(1);
  // The steps build on each other, starting with "b" selected at row 1, so their order matters.
  // The selection follows the moved entry; after deleting the last one it falls to the entry
  // above.
  const Step steps[] = {
      {&CMyXTPEditListBox::MoveUp, {"b=2", "a=1", "c=3"}, 0},
      {&CMyXTPEditListBox::MoveUp, {"b=2", "a=1", "c=3"}, 0},  // already first
      {&CMyXTPEditListBox::MoveDown, {"a=1", "b=2", "c=3"}, 1},
      {&CMyXTPEditListBox::MoveDown, {"a=1", "c=3", "b=2"}, 2},
      {&CMyXTPEditListBox::MoveDown, {"a=1", "c=3", "b=2"}, 2},  // already last
      {&CMyXTPEditListBox::DeleteItem, {"a=1", "c=3"}, 1},
      {&CMyXTPEditListBox::NewItem, {"a=1", "c=3", "="}, 2},
  };
  QSignalSpy added(&box, &CMyXTPEditListBox::ItemAdded);
  for (const Step& step : steps) {
    (box.*step.action)();
    EXPECT_EQ(Texts(list), step.entries);
    EXPECT_EQ(list.currentRow(), step.current);
  }
  ASSERT_EQ(added.count(), 1);
  // The signal carries the row of the new entry.
  EXPECT_EQ(added.at(0).at(0).toInt(), 2);
  // The new entry is last and selected, so only the way up is open.
  EXPECT_FALSE(box.Button(CMyXTPEditListBox::kMoveDown)->isEnabled());
  EXPECT_TRUE(box.Button(CMyXTPEditListBox::kMoveUp)->isEnabled());

  // The buttons do the same; a double click never opens an editor.
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, 5000));
  list.setCurrentRow(0);
  QTest::mouseClick(box.Button(CMyXTPEditListBox::kDelete), Qt::LeftButton);
  EXPECT_EQ(Texts(list), (QStringList{"c=3", "="}));
  const QRect first = list.visualItemRect(list.item(0));
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, first.center());
  // Item views create their editors as children of the viewport, so an open one would be found
  // there.
  EXPECT_EQ(list.viewport()->findChild<QLineEdit*>(), nullptr);
  EXPECT_FALSE(list.isPersistentEditorOpen(list.item(0)));
  QTest::mouseClick(box.Button(CMyXTPEditListBox::kDelete), Qt::LeftButton);
  QTest::mouseClick(box.Button(CMyXTPEditListBox::kDelete), Qt::LeftButton);
  EXPECT_EQ(list.count(), 0);
  // With the list empty there is nothing to delete and the button must be off.
  EXPECT_FALSE(box.Button(CMyXTPEditListBox::kDelete)->isEnabled());
}

TEST_F(EditControlsTest, ComboBoxListIsAsWideAsItsWidestItem) {
  CMyComboBox combo;
  // Measured while empty, so that the fixed part can be added to the text width below without
  // knowing the style.
  const int edges = combo.DropDownWidth();  // empty: the frame and the scroll bar
  EXPECT_GT(edges, 0);
  // Much narrower than the long entry, so a list that only took the width of the box would fail.
  combo.setFixedWidth(80);
  const QString wide = QStringLiteral("A very long entry that cannot fit into the closed box at all");
  combo.addItem(QStringLiteral("Short"));
  combo.addItem(wide);
  const QFontMetrics metrics(combo.font());
  EXPECT_EQ(combo.DropDownWidth(), metrics.horizontalAdvance(wide) + metrics.averageCharWidth() + edges);
  combo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo, 5000));
  combo.showPopup();
  QWidget* popup = combo.view()->window();
  QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 5000);
  // At least, not exactly, since the popup window may add to the width asked for.
  EXPECT_GE(popup->width(), combo.DropDownWidth());
  combo.hidePopup();
}

TEST_F(EditControlsTest, BrowseEditEditsItsValueNotItsText) {
  struct Case {
    bool accept;
    QString value;
  };
  // Accepting replaces the value, rejecting keeps "Sort"; the visible text stays "The Beatles" in
  // both cases.
  const Case cases[] = {{true, QStringLiteral("Beatles, The")}, {false, QStringLiteral("Sort")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept);
    CMyBrowseEdit edit;
    edit.setText(QStringLiteral("The Beatles"));
    edit.SetValue(QStringLiteral("Sort"));
    QString shown;
    // Set up before the trigger, which returns only after the dialog has closed; the captured
    // locals are therefore still alive when this runs.
    OnEditDialog([&](CDlgEdit* dialog) {
      shown = dialog->Text();
      dialog->findChild<QLineEdit*>(QStringLiteral("text"))->setText(QStringLiteral("Beatles, The"));
      c.accept ? dialog->accept() : dialog->reject();
    });
    edit.BrowseAction()->trigger();
    EXPECT_EQ(shown, QStringLiteral("Sort"));
    EXPECT_EQ(edit.Value(), c.value);
    EXPECT_EQ(edit.text(), QStringLiteral("The Beatles"));
  }
}

TEST_F(EditControlsTest, ReportSelectionKeepsTheFocusedHighlight) {
  QListWidget view;
  view.addItems({QStringLiteral("one"), QStringLiteral("two")});
  view.resize(200, 100);
  QPalette palette = view.palette();
  // Two clearly different colours, so one pixel tells which colour group the row was drawn with.
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(200, 0, 0));
  palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(128, 128, 128));
  view.setPalette(palette);
  view.setCurrentRow(1);
  const auto selectedColour = [&view] {
    const QRect row = view.visualItemRect(view.item(1));
    // Taken near the right edge of the row, where the short text does not reach and only the
    // highlight is drawn.
    return view.grab().toImage().pixelColor(row.right() - 4, row.center().y());
  };
  // Offscreen the view's window is not the active one, so it draws inactive.
  EXPECT_EQ(selectedColour(), QColor(128, 128, 128));
  CMyReportPaintManager::Install(&view);
  EXPECT_EQ(selectedColour(), QColor(200, 0, 0));
  // A new palette (a theme change) is followed.
  palette = view.palette();
  // Only the active colour changes. The window is still inactive, so blue appears only if the new
  // palette was picked up after Install.
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0, 200));
  view.setPalette(palette);
  EXPECT_EQ(selectedColour(), QColor(0, 0, 200));
}
