// The resizable dialog base: placement kept in the profile between openings.
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "manager/dialogs/DlgEdit.h"
#include "manager/shell/MyXTResizeDialog.h"
#include "manager/shell/Profile.h"
#include "manager/ManagerTestEnv.h"

namespace {

const QString kSection = QStringLiteral("DlgTest");
// The value name stays the same while the section tells dialogs apart: the edit dialog test reads
// this key under DlgEdit.
const QString kKey = QStringLiteral("Vexmira_WindowPlacement");

// The line edit gives the layout a size hint, which the fixed dialog is measured against later.
std::unique_ptr<CMyXTResizeDialog> Dialog(bool sizable = true) {
  auto dialog = std::make_unique<CMyXTResizeDialog>(nullptr, sizable);
  auto* layout = new QVBoxLayout(dialog.get());
  layout->addWidget(new QLineEdit(dialog.get()));
  return dialog;
}

// Has to return void because ASSERT_TRUE leaves with a bare return. A failed wait ends only this
// helper, and the calling test carries on.
void ShowAndWait(QWidget& widget) {
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, 5000));
}

class MyXTResizeDialogTest : public CManagerTestEnv {};

}  // namespace

TEST_F(MyXTResizeDialogTest, SizeComesBackOnTheNextOpening) {
  auto first = Dialog();
  EXPECT_FALSE(first->AutoLoadPlacement(kSection));  // nothing stored yet
  ShowAndWait(*first);
  first->resize(420, 300);
  QTRY_COMPARE_WITH_TIMEOUT(first->size(), QSize(420, 300), 5000);
  first->accept();
  EXPECT_FALSE(CProfile::GetBinary(kSection, kKey).isEmpty());

  auto second = Dialog();
  EXPECT_TRUE(second->AutoLoadPlacement(kSection));
  ShowAndWait(*second);
  EXPECT_EQ(second->size(), QSize(420, 300));
  second->reject();  // a cancelled dialog stores its placement too
  // Comparing the stored bytes with the first dialog's geometry covers the position as well as the
  // size.
  EXPECT_EQ(CProfile::GetBinary(kSection, kKey), first->saveGeometry());
}

TEST_F(MyXTResizeDialogTest, ValueThatIsNoPlacementIsIgnored) {
  auto plain = Dialog();
  ShowAndWait(*plain);
  // The plain dialog was shown before this write, so its size is the default the second dialog
  // must also get.
  CProfile::WriteBinary(kSection, kKey, QByteArray("\x01\x02\x03", 3));
  auto dialog = Dialog();
  EXPECT_FALSE(dialog->AutoLoadPlacement(kSection));
  ShowAndWait(*dialog);
  EXPECT_EQ(dialog->size(), plain->size());
}

TEST_F(MyXTResizeDialogTest, DialogWithoutSectionStoresNothingAndFixedOneKeepsItsSize) {
  auto unnamed = Dialog();
  ShowAndWait(*unnamed);
  unnamed->resize(500, 400);
  QTRY_COMPARE_WITH_TIMEOUT(unnamed->size(), QSize(500, 400), 5000);
  unnamed->accept();
  EXPECT_TRUE(CProfile::GetBinary(kSection, kKey).isEmpty());
  // accept() wrote nothing because no section was given; naming one here stores 500 x 400 for the
  // fixed dialog to find.
  ASSERT_TRUE(unnamed->SavePlacement(kSection));

  auto fixed = Dialog(false);
  fixed->AutoLoadPlacement(kSection);
  ShowAndWait(*fixed);
  EXPECT_EQ(fixed->size(), fixed->sizeHint());
  // Proves that the stored size differs from the hint, so the check above cannot pass by
  // coincidence.
  EXPECT_NE(fixed->size(), QSize(500, 400));
}

TEST_F(MyXTResizeDialogTest, EditDialogWidensButKeepsItsHeight) {
  CDlgEdit dialog(nullptr, QStringLiteral("Sort title"));
  EXPECT_EQ(dialog.Text(), QStringLiteral("Sort title"));
  ShowAndWait(dialog);
  const int height = dialog.height();
  // Asks for 200 pixels more height as well; only the width may follow.
  dialog.resize(600, height + 200);
  QTRY_COMPARE_WITH_TIMEOUT(dialog.width(), 600, 5000);
  EXPECT_EQ(dialog.height(), height);
  dialog.accept();
  EXPECT_FALSE(CProfile::GetBinary(QStringLiteral("DlgEdit"), kKey).isEmpty());
}

TEST_F(MyXTResizeDialogTest, DialogClosedMaximisedOpensMaximised) {
  auto first = Dialog();
  // Nothing is stored yet, but this call gives the dialog the section under which accept() stores
  // its placement.
  first->AutoLoadPlacement(kSection);
  first->showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get(), 5000));
  QTRY_VERIFY_WITH_TIMEOUT(first->isMaximized(), 5000);
  first->accept();

  auto second = Dialog();
  EXPECT_TRUE(second->AutoLoadPlacement(kSection));
  ShowAndWait(*second);
  EXPECT_TRUE(second->isMaximized());
}
