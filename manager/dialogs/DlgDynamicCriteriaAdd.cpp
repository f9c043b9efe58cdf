/*
 * Turns a chosen kind and a text into a metadata record while keeping a list of known values and
 * an edit in step. A change of kind refills the list, a picked row fills and locks the edit, and
 * typed text moves the list to its first match. Each step blocks the signals of the control it
 * writes to and calls the next step itself, so the two controls can't set each other off in a
 * loop. The result takes its text from the edit, not from the selected row.
 */
#include "manager/dialogs/DlgDynamicCriteriaAdd.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "core/db/DB.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DialogHeading.h"
#include "manager/dialogs/MetadataKinds.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WindowHelpers.h"

namespace {

constexpr int kDialogId = 191;
constexpr int kAddNewText = 328;

}  // namespace

CDlgDynamicCriteriaAdd::CDlgDynamicCriteriaAdd(int kind, QWidget* parent)
    : CMyXTResizeDialog(parent),
      m_heading(new CDialogHeading(this, 320, 321)),
      m_kinds(new QComboBox(this)),
      m_values(new QListWidget(this)),
      m_title(new QLineEdit(this)) {
  setObjectName(QStringLiteral("DlgDynamicCriteriaAdd"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  m_heading->Picture()->SetPicture(192, 48);
  m_kinds->setObjectName(QStringLiteral("kind"));
  m_values->setObjectName(QStringLiteral("values"));
  m_title->setObjectName(QStringLiteral("title"));
  auto* separator = CDialogButtons::Separator(this);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);

  auto* form = new QFormLayout;
  form->addRow(CMsg(32903), m_kinds);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_heading);
  layout->addLayout(form);
  layout->addWidget(m_values, 1);
  auto* titleRow = new QFormLayout;
  titleRow->addRow(CMsg(32904), m_title);
  layout->addLayout(titleRow);
  layout->addWidget(separator);
  layout->addWidget(buttons);
  resize(380, 420);

  // Filled and preselected before the signals are connected, so that neither call runs FillValues;
  // it runs once below, when the connections stand.
  FillMetadataKinds(m_kinds, EMetadataKindOrder::kAlbumFirst);
  SelectMetadataKind(m_kinds, kind);
  connect(m_kinds, &QComboBox::currentIndexChanged, this, &CDlgDynamicCriteriaAdd::FillValues);
  connect(m_values, &QListWidget::currentRowChanged, this, &CDlgDynamicCriteriaAdd::OnValueChoice);
  connect(m_title, &QLineEdit::textChanged, this, &CDlgDynamicCriteriaAdd::OnTypedText);
  FillValues();
  AutoLoadPlacement(QStringLiteral("DlgDynamicCriteriaAdd"));
}

CDlgDynamicCriteriaAdd::~CDlgDynamicCriteriaAdd() = default;

// Row 0 is the entry for a new value, with ID 0, and the library's values follow from row 1. Kind
// 0 leaves the list empty and disabled; a library that is not open leaves row 0 alone.
void CDlgDynamicCriteriaAdd::FillValues() {
  {
    const QSignalBlocker quiet(m_values);
    m_values->clear();
  }
  const int kind = SelectedMetadataKind(m_kinds);
  m_values->setEnabled(kind != 0);
  if (kind != 0) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QSignalBlocker quiet(m_values);
    m_values->addItem(CMsg(kAddNewText));
    m_values->item(0)->setData(Qt::UserRole, qint64(0));
    std::vector<std::unique_ptr<CDBMetadata>> values;
    if (CDB* db = CDB::GetDB(false); db && db->IsOpen()) db->GetMetadataValues(kind, values);
    for (const auto& value : values) {
      // The item's constructor appends it to the list, which owns it from then on.
      auto* item = new QListWidgetItem(QString::fromStdString(value->Data), m_values);
      item->setData(Qt::UserRole, qint64(value->ID));
    }
    m_values->setCurrentRow(0);
    QApplication::restoreOverrideCursor();
  }
  OnValueChoice();
}

// Row 0 and no selection both mean a new value, so the edit is opened and emptied. On a later row
// the edit shows that value's text and is locked, which keeps an existing value's spelling.
void CDlgDynamicCriteriaAdd::OnValueChoice() {
  const int row = m_values->currentRow();
  if (row <= 0) {
    m_title->setEnabled(true);
    // Emptying the edit runs the typed-text rule, which leaves no selection.
    const QSignalBlocker quiet(m_title);
    m_title->clear();
    OnTypedText(QString());
    return;
  }
  m_title->setEnabled(false);
  const QSignalBlocker quiet(m_title);
  m_title->setText(m_values->item(row)->text());
  OnTypedText(m_title->text());
}

// Selects the first row that begins with the text, or none. With "Jazz" in row 1 and "Jazz Fusion"
// in row 2, "ja" selects row 1, "jazz f" row 2, and "jazzy" clears the selection. Without the
// blocked signals OnValueChoice would overwrite and lock the edit in the middle of typing.
void CDlgDynamicCriteriaAdd::OnTypedText(const QString& text) {
  const QSignalBlocker quiet(m_values);
  for (int row = 0; !text.isEmpty() && row < m_values->count(); ++row) {
    if (m_values->item(row)->text().startsWith(text, Qt::CaseInsensitive)) {
      m_values->setCurrentRow(row);
      return;
    }
  }
  m_values->setCurrentRow(-1);
}

bool CDlgDynamicCriteriaAdd::Refuse(int textId) {
  ThePrompt().Ask(CPromptRequest::Error(this, CMsg(textId), QString(), false));
  return false;
}

// A refusal leaves the dialog open, because only the last line reaches the base class. Text that
// matches no row (-1) passes as a new value.
void CDlgDynamicCriteriaAdd::accept() {
  const int kind = SelectedMetadataKind(m_kinds);
  if (kind == 0) {
    Refuse(322);
    return;
  }
  const int row = m_values->currentRow();
  const QString text = m_title->text();
  if (row <= 0 && text.isEmpty()) {
    Refuse(291);
    return;
  }
  // Only a new value typed under "<add new metadata>" must not exist yet.
  if (row == 0) {
    CDB* db = CDB::GetDB(false);
    if (db && db->IsOpen() && db->GetMetadataID(kind, text.toStdString()) > 0) {
      Refuse(326);
      return;
    }
  }
  m_result.ID = 0;
  m_result.DataType = kind;
  m_result.Data = text.toStdString();
  CMyXTResizeDialog::accept();
}
