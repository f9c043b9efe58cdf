/*
 * Builds a dialog whose sorted list is filled from fixed index ranges of the default folder table,
 * and lets the user adjust the texts copied from the chosen entry. A selection puts the entry's
 * kind and criteria flag into members and its texts into the edit fields. OK then copies the
 * edited texts and the rating into the result members, provided the title passes the uniqueness
 * check. SetTitles must be called before OK if that check is to use titles other than the
 * library's.
 */
#include "manager/dialogs/DlgPredefinedPlaylist.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "core/db/DBFuncs.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogHeader.h"
#include "manager/dialogs/FolderPicture.h"
#include "manager/dialogs/FolderTitles.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"

namespace {

constexpr int kIndexRole = Qt::UserRole + 1;  // the entry's place in the default folder table
constexpr int kNoEntry = 45717;
struct SRange {
  int first, last, word;
};
// Both ends are inclusive, and word is the message id of the text put before each title. Indexes
// 13 and 20 are in no range, so the list gets 12 + 6 + 9 = 27 entries.
constexpr SRange kRanges[] = {{1, 12, 373}, {14, 19, 375}, {21, 29, 374}};

}  // namespace

CDlgPredefinedPlaylist::CDlgPredefinedPlaylist(QWidget* parent, int64_t parentFolderId)
    : QDialog(parent), m_parentId(parentFolderId) {
  setObjectName(QStringLiteral("DlgPredefinedPlaylist"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  auto* header = new CDialogHeader(this, CMsg(804), CMsg(805));
  header->Picture()->SetPicture(kBuiltInPicture, CFolderPicture::kSide);
  m_list = new QListWidget(this);
  // Sorting by the shown text groups entries by their range word. It also makes row numbers
  // useless as table indexes, which is why each item carries its index as data.
  m_list->setSortingEnabled(true);
  m_title = new QLineEdit(this);
  m_description = new QLineEdit(this);
  m_rating = new QComboBox(this);
  CGUIFuncs::FillComboParentalRatings(m_rating);
  m_rating->setCurrentIndex(0);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(CMsg(46490), this), 0, 0);
  grid->addWidget(m_title, 0, 1);
  grid->addWidget(new QLabel(CMsg(46492), this), 1, 0);
  grid->addWidget(m_description, 1, 1);
  grid->addWidget(new QLabel(CMsg(46496), this), 2, 0);
  grid->addWidget(m_rating, 2, 1, Qt::AlignLeft);
  grid->setColumnStretch(1, 1);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addSpacing(6);
  layout->addWidget(m_list, 1);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  resize(480, 420);
  FillList();
  connect(m_list, &QListWidget::itemSelectionChanged, this, &CDlgPredefinedPlaylist::OnSelectEntry);
}

void CDlgPredefinedPlaylist::FillList() {
  for (const SRange& range : kRanges)
    for (int index = range.first; index <= range.last; ++index) {
      const QString title = QString::fromStdString(CDBFuncs::GetDefaultTitle(index));
      auto* item = new QListWidgetItem(QStringLiteral("%1: %2").arg(CMsg(range.word).Text(), title), m_list);
      item->setData(Qt::UserRole, CDBFuncs::GetDefaultFolder(index));
      item->setData(kIndexRole, index);
    }
}

bool CDlgPredefinedPlaylist::SelectIndex(int index) {
  for (int row = 0; row < m_list->count(); ++row)
    if (m_list->item(row)->data(kIndexRole).toInt() == index) {
      // Making another row current also selects it, so OnSelectEntry runs through the signal and
      // fills the fields as it does for a click.
      m_list->setCurrentRow(row);
      return true;
    }
  return false;
}

void CDlgPredefinedPlaylist::OnSelectEntry() {
  const QListWidgetItem* item = m_list->currentItem();
  // A row can be current without being selected, for example when the list has merely received the
  // focus. The kind and texts then stay as they are.
  if (!item || !item->isSelected()) return;
  // Texts and flag by the entry's place in the table (which the kind names).
  const int index = item->data(kIndexRole).toInt();
  m_kind = item->data(Qt::UserRole).toInt();
  m_title->setText(QString::fromStdString(CDBFuncs::GetDefaultTitle(index)));
  m_description->setText(QString::fromStdString(CDBFuncs::GetDefaultDescription(index)));
  // setText leaves the cursor at the end, which would show only the tail of a long description.
  m_description->setCursorPosition(0);
  m_criteria = CDBFuncs::GetDefaultFolderMetadata(index);
}

void CDlgPredefinedPlaylist::accept() {
  // OK adds the chosen playlist: without one it says so and stays open.
  if (m_kind == 0) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kNoEntry), QString(), true));
    return;
  }
  m_titleText = m_title->text();
  m_descriptionText = m_description->text();
  if (m_titleText.isEmpty()) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(291), QString(), true));
    return;
  }
  IFolderTitles& titles = m_titles ? *m_titles : CFolderTitles::Library();
  // A refusal here keeps the dialog open. Afterwards m_titleText is written back to the field so
  // that both agree.
  if (!CFolderTitles::OfferUniqueTitle(this, titles, m_parentId, m_titleText)) return;
  m_title->setText(m_titleText);
  m_ratingValue = m_rating->currentIndex();
  QDialog::accept();
}
