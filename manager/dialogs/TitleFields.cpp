/*
 * Builds the title and description rows of a folder dialog and fills them from a folder. The
 * caller keeps the two edits that Make hands back and passes them to Show.
 */
#include "manager/dialogs/TitleFields.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/library/DBItemFolder.h"
#include "manager/shell/Msg.h"

namespace {
constexpr int kTitleText = 46490;
constexpr int kDescriptionText = 46492;
constexpr int kNewFolderText = 344;
}  // namespace

QGridLayout* CTitleFields::Make(QWidget* owner, QLineEdit*& title, QLineEdit*& description) {
  title = new QLineEdit(owner);
  description = new QLineEdit(owner);
  // The grid has no parent yet: the caller has to place it in a layout, while the labels and edits
  // already belong to `owner`.
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(CMsg(kTitleText), owner), 0, 0);
  grid->addWidget(title, 0, 1);
  grid->addWidget(new QLabel(CMsg(kDescriptionText), owner), 1, 0);
  grid->addWidget(description, 1, 1);
  return grid;
}

void CTitleFields::Show(const CDBItemFolder& folder, QLineEdit* title, QLineEdit* description) {
  // The substitute title goes into the edit only; the folder itself stays untitled.
  title->setText(folder.Title.empty() ? CMsg(kNewFolderText).Text() : QString::fromStdString(folder.Title));
  description->setText(QString::fromStdString(folder.Description));
}
