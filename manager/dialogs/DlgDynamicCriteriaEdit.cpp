/*
 * Renames a metadata value and can merge a second one into it, driven by lists that feed each
 * other: the kind fills the value list, and the chosen value fills the title and the list of merge
 * partners. m_chosenId is the value that survives, and the change handlers keep it in step with
 * the value list. accept() checks the input, may turn a taken spelling into a merge, renames, and
 * then has Merge() move the partner's files and delete it. The folder callback gets the merge
 * first and the rename after it.
 */
#include "manager/dialogs/DlgDynamicCriteriaEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/db/DB.h"
#include "core/library/DBMetadata.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DialogHeading.h"
#include "manager/dialogs/MetadataKinds.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WindowHelpers.h"
#include "manager/views/ItemDialogs.h"

namespace {

constexpr int kDialogId = 180;
constexpr int kSelectValueText = 319;
constexpr int kCombineText = 45510;
constexpr int kNameTaken = 45714;
constexpr int kCombineLink = 45715;
constexpr int kNotRenamed = 45716;
constexpr int kCancelText = 335;

// Null when there is no open library: the lists then get no values and accept() stops before it
// writes.
CDB* MainDB() {
  CDB* db = CDB::GetDB(false);
  return db && db->IsOpen() ? db : nullptr;
}

}  // namespace

CDlgDynamicCriteriaEdit::CDlgDynamicCriteriaEdit(QWidget* parent, ICriteriaQueue* criteria,
                                                 FolderUpdate updateFolders)
    : CMyXTResizeDialog(parent, false),
      m_criteria(criteria),
      m_updateFolders(std::move(updateFolders)),
      m_heading(new CDialogHeading(this, 304, 305)),
      m_kinds(new QComboBox(this)),
      m_values(new QComboBox(this)),
      m_combine(new QCheckBox(CMsg(kCombineText), this)),
      m_merge(new QComboBox(this)),
      m_title(new QLineEdit(this)) {
  setObjectName(QStringLiteral("DlgDynamicCriteriaEdit"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  m_heading->Picture()->SetPicture(193, 48);
  m_kinds->setObjectName(QStringLiteral("kind"));
  m_values->setObjectName(QStringLiteral("value"));
  m_combine->setObjectName(QStringLiteral("combine"));
  m_merge->setObjectName(QStringLiteral("mergeValue"));
  m_title->setObjectName(QStringLiteral("title"));
  m_merge->setEnabled(false);
  auto* separator = CDialogButtons::Separator(this);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);

  auto* form = new QFormLayout;
  form->addRow(CMsg(32903), m_kinds);
  form->addRow(QString(), m_values);
  form->addRow(m_combine, m_merge);
  form->addRow(CMsg(32904), m_title);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_heading);
  layout->addLayout(form);
  layout->addWidget(separator);
  layout->addWidget(buttons);
  m_values->setMinimumWidth(260);

  // The kinds are filled before their signal is connected, so the dialog starts with an empty
  // value list, disabled until a kind is picked.
  FillMetadataKinds(m_kinds, EMetadataKindOrder::kArtistFirst);
  m_kinds->setCurrentIndex(0);
  m_values->setEnabled(false);
  connect(m_kinds, &QComboBox::currentIndexChanged, this, &CDlgDynamicCriteriaEdit::OnKindChange);
  connect(m_values, &QComboBox::currentIndexChanged, this, &CDlgDynamicCriteriaEdit::OnValueChange);
  connect(m_combine, &QCheckBox::toggled, m_merge, &QWidget::setEnabled);
  AutoLoadPlacement(QStringLiteral("DlgDynamicCriteriaEdit"));
}

CDlgDynamicCriteriaEdit::~CDlgDynamicCriteriaEdit() = default;

// Fills either list with a prompt entry of ID 0 and the kind's values, leaving out `skipId`. Kind
// 0 leaves the list empty, with index -1, which accept() tells apart from the prompt entry.
// Signals are blocked, so the caller must run any follow-up itself.
void CDlgDynamicCriteriaEdit::FillValues(QComboBox* combo, int kind, int64_t skipId) {
  const QSignalBlocker quiet(combo);
  combo->clear();
  if (kind == 0) return;
  combo->addItem(CMsg(kSelectValueText), qint64(0));
  std::vector<std::unique_ptr<CDBMetadata>> values;
  if (CDB* db = MainDB()) db->GetMetadataValues(kind, values);
  for (const auto& value : values) {
    if (value->ID != skipId) combo->addItem(QString::fromStdString(value->Data), qint64(value->ID));
  }
  combo->setCurrentIndex(0);
}

// The old ID belongs to another kind and is dropped first. Skipping ID -1 keeps the whole list,
// and OnValueChange is called by hand because the refill was silent.
void CDlgDynamicCriteriaEdit::OnKindChange() {
  const int kind = SelectedMetadataKind(m_kinds);
  m_chosenId = 0;
  if (kind != 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  FillValues(m_values, kind, -1);
  if (kind != 0) QApplication::restoreOverrideCursor();
  OnValueChange();
  m_values->setEnabled(kind != 0);
}

// Leaves the chosen value out of the merge list, so that it can't be merged with itself. With Rock
// (5) and Pop (7), choosing Rock puts "Rock" in the title and offers Pop alone. The refill also
// drops an earlier merge choice.
void CDlgDynamicCriteriaEdit::OnValueChange() {
  m_chosenId = m_values->currentIndex() < 0 ? 0 : m_values->currentData().toLongLong();
  m_title->setText(m_chosenId > 0 ? m_values->currentText() : QString());
  FillValues(m_merge, SelectedMetadataKind(m_kinds), m_chosenId);
}

bool CDlgDynamicCriteriaEdit::Refuse(int textId) {
  ThePrompt().Ask(CPromptRequest::Error(this, CMsg(textId), QString(), false));
  return false;
}

void CDlgDynamicCriteriaEdit::accept() {
  if (m_values->currentIndex() < 0) {
    Refuse(306);
    return;
  }
  const QString title = m_title->text();
  if (m_chosenId == 0 || title.isEmpty()) {
    Refuse(291);
    return;
  }
  if (m_combine->isChecked() && (m_merge->currentIndex() < 0 || m_merge->currentData().toLongLong() <= 0)) {
    Refuse(310);
    return;
  }
  CDB* db = MainDB();
  if (!db) return;
  // A value of the kind that has this spelling already can only be combined with.
  if (!m_combine->isChecked() && !OfferMerge(title)) return;
  // Read only now, since OfferMerge may have ticked the box and picked the partner. 0 means a
  // plain rename.
  const int64_t combined = m_combine->isChecked() ? m_merge->currentData().toLongLong() : 0;
  const int kind = SelectedMetadataKind(m_kinds);
  // Read before the update, as the folder callback needs the text that is about to be replaced.
  const QString oldText = QString::fromStdString(db->GetMetadataValue(m_chosenId));
  // A failure ends a plain rename but not a merge. When Rock (5) takes over Pop (7) under the
  // title "Pop", this update can fail because 7 still holds the spelling; Merge() deletes 7, and
  // the second update then gives 5 its new text.
  const bool renamed = db->UpdateMetadataValue(m_chosenId, title.toStdString());
  if (!renamed && combined <= 0) {
    // Nothing changed: the generated folders keep their names too.
    Refuse(kNotRenamed);
    return;
  }
  if (combined > 0) {
    Merge(combined, title, kind);
    // Taking over the merged value's own spelling only works once it is gone.
    if (!renamed) db->UpdateMetadataValue(m_chosenId, title.toStdString());
  }
  if (m_updateFolders) m_updateFolders(oldText, title, kind, false);
  CMyXTResizeDialog::accept();
}

// Asks whether to combine with the value in `row` of the merge list. Agreeing sets the controls as
// if the user had ticked and picked them, and accept() goes on from there; any other answer
// returns false and leaves them as they were.
bool CDlgDynamicCriteriaEdit::OnNameTaken(int row) {
  CPromptRequest request;
  request.parent = this;
  request.mainInstruction = CMsg(kNameTaken);
  request.mainIcon = vxm::prompt::kIconError;
  request.allowCancel = true;
  request.links = {{vxm::prompt::kFirstLinkId, FormatMsg(kCombineLink, {m_merge->itemText(row)})},
                   {vxm::prompt::kIdCancel, CMsg(kCancelText)}};
  if (ThePrompt().Ask(request) != vxm::prompt::kFirstLinkId) return false;
  m_combine->setChecked(true);
  m_merge->setEnabled(true);
  m_merge->setCurrentIndex(row);
  return true;
}

// Searches the merge list, which holds the kind's values but the chosen one. Changing just the
// case of a value, "rock" to "Rock", therefore finds no clash with itself.
bool CDlgDynamicCriteriaEdit::OfferMerge(const QString& title) {
  // The library keeps one value per spelling and kind and finds values without regard to case.
  for (int row = 0; row < m_merge->count(); ++row)
    if (m_merge->itemData(row).toLongLong() > 0 && m_merge->itemText(row).compare(title, Qt::CaseInsensitive) == 0)
      return OnNameTaken(row);
  return true;
}

// Needs an open library, which accept() has checked, and an ID other than m_chosenId. The order
// matters: files and text of the merged value are read while it still exists, and it is deleted
// last, when its links have moved.
void CDlgDynamicCriteriaEdit::Merge(int64_t mergedId, const QString& title, int kind) {
  CDB& db = *MainDB();
  std::vector<int64_t> files;
  // Kept for the queue below, because after the move no file is linked to the merged value.
  db.GetMetadataFileIDs(mergedId, files);
  // A file linked to both values keeps one link.
  std::vector<int64_t> kept;
  // The binary search needs these IDs in ascending order. With files 3, 8 and 9 on the merged
  // value and 2 and 8 on the kept one, 8 loses its merged link, 3 and 9 move, and the kept value
  // ends with 2, 3, 8 and 9.
  db.GetMetadataFileIDs(m_chosenId, kept);
  for (const int64_t file : files) {
    if (std::binary_search(kept.begin(), kept.end(), file)) db.RemoveMetadataFromFile(file, mergedId);
  }
  db.MoveMetadataLinks(mergedId, m_chosenId);
  const QString mergedText = QString::fromStdString(db.GetMetadataValue(mergedId));
  if (m_updateFolders) m_updateFolders(mergedText, title, kind, true);
  for (const int64_t file : files) {
    if (file > 0 && m_criteria) m_criteria->AddItem(file, 0);
  }
  db.DeleteMetadata(mergedId);
}
