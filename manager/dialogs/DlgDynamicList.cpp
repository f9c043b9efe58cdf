/*
 * Edits a dynamic folder's rules as a column of row widgets and stores them with the folder. The
 * constructor loads the record into the controls and remembers its start values; from then on each
 * edit of a row marks the dialog changed, updates the row buttons and validates all rows anew.
 * accept() refuses bad input first, then fills the record, stores picture, folder and rules in
 * that order, and compares with the start values. m_rows and m_rowsLayout must hold the same
 * widgets in the same order, and m_loading holds back the updates while rows are replaced in bulk.
 */
#include "manager/dialogs/DlgDynamicList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/library/CriteriaCodes.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogHeader.h"
#include "manager/dialogs/DynamicControls.h"
#include "manager/dialogs/FolderPicture.h"
#include "manager/dialogs/FolderTitles.h"
#include "manager/dialogs/TitleFields.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"

namespace {

constexpr int32_t kFlatSubtype = 6;
constexpr int kValidColourText = 376;
constexpr int kInvalidColourText = 377;

QString Native(const std::string& text) { return QString::fromStdString(text); }

// The label shows rich text, so both message texts are escaped before they go between the tags.
QString LabelText(bool valid) {
  return QStringLiteral("%1 (<b><span style='color:%2'>%3</span></b>):")
      .arg(CMsg(345).Text().toHtmlEscaped(), valid ? QStringLiteral("#00AA00") : QStringLiteral("#AA0000"),
           CMsg(valid ? kValidColourText : kInvalidColourText).Text().toHtmlEscaped());
}

}  // namespace

// The type and subtype are written to the caller's record at once, not on OK. The controls must
// exist before the rows do, since inserting a row already validates and writes to m_label.
CDlgDynamicList::CDlgDynamicList(CDBItemFolder& folder, QWidget* parent)
    : QDialog(parent), m_record(folder), m_isNew(folder.ID <= 0) {
  setObjectName(QStringLiteral("DlgDynamicList"));
  folder.Type = vxm::kTypeDynamicFolder;
  folder.Subtype = kFlatSubtype;
  setWindowTitle(CMsg(m_isNew ? 341 : 340));
  auto* header = new CDialogHeader(this, CMsg(340), CMsg(343));
  m_picture = header->Picture();
  m_startHash = CFolderPicture::Edit(*m_picture, folder.ThumbnailID, kBuiltInPicture);

  auto* fields = CTitleFields::Make(this, m_title, m_description);
  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("criteriaLabel"));
  m_label->setTextFormat(Qt::RichText);
  m_label->setText(CMsg(345).Text().toHtmlEscaped());
  m_rowsLayout = new QVBoxLayout;
  m_rowsLayout->setSpacing(4);
  auto* separator = CDialogButtons::Separator(this);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addSpacing(6);
  layout->addLayout(fields);
  layout->addWidget(m_label);
  layout->addLayout(m_rowsLayout);
  layout->addSpacing(8);
  layout->addWidget(BuildOptions());
  layout->addWidget(separator);
  layout->addWidget(buttons);
  // Rows come and go: the dialog keeps the height its rows need.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  CTitleFields::Show(folder, m_title, m_description);
  // A stored level outside the list shows as the nearest entry, and OK then stores that entry.
  m_rating->setCurrentIndex(qBound(0, folder.Parental, CDBItemFolder::kParentalLevels - 1));
  // These copies are what accept() compares with, as it has overwritten the record by then.
  m_startTitle = Native(folder.Title);
  m_startDescription = Native(folder.Description);
  m_startLimitType = folder.LimitType;
  m_startLimitValue = folder.LimitValue;
  m_startSort = folder.SortAttribute;
  m_startAscending = folder.SortAscending;
  m_startParental = folder.Parental;
  if (m_isNew)
    InsertRow(0);
  else
    LoadCriteria();
  // Filling the controls is no edit by the user, so whatever it marked is cleared.
  m_changed = false;
  OnDependents();
  UpdateRows();
}

CDlgDynamicList::~CDlgDynamicList() = default;

// Makes m_limitBox, m_limit, m_sort's controls and m_rating, so it must run before the constructor
// shows the record in them.
QWidget* CDlgDynamicList::BuildOptions() {
  auto* box = new QWidget(this);
  m_limitBox = new QCheckBox(CMsg(46499), box);
  m_limit = new QLineEdit(box);
  // The validator lets 0 and an empty edit stand; accept() refuses both when the limit is on.
  m_limit->setValidator(new QIntValidator(0, 1000000, m_limit));
  m_limit->setMaximumWidth(70);
  m_sort.Make(box);
  m_rating = new QComboBox(box);
  CGUIFuncs::FillComboParentalRatings(m_rating);
  // `clicked` reports the user's clicks but not setChecked, which is why the constructor calls
  // OnDependents after loading.
  connect(m_limitBox, &QCheckBox::clicked, this, &CDlgDynamicList::OnDependents);
  connect(m_sort.Box(), &QCheckBox::clicked, this, &CDlgDynamicList::OnDependents);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* limitRow = new QHBoxLayout;
  limitRow->addWidget(m_limitBox);
  limitRow->addWidget(m_limit);
  limitRow->addWidget(new QLabel(CMsg(46500), box));
  limitRow->addSpacing(16);
  m_sort.AddTo(limitRow);
  limitRow->addStretch(1);
  auto* ratingRow = new QHBoxLayout;
  ratingRow->addWidget(new QLabel(CMsg(46496), box));
  ratingRow->addWidget(m_rating);
  ratingRow->addStretch(1);
  grid->addLayout(limitRow, 0, 0);
  grid->addLayout(ratingRow, 1, 0);
  return box;
}

void CDlgDynamicList::OnDependents() {
  m_limit->setEnabled(m_limitBox->isChecked());
  m_sort.UpdateEnabled();
}

void CDlgDynamicList::LoadCriteria() {
  // A record handed in without its rules reads them from the library.
  if (m_record.Criteria.empty())
    if (CDB* db = CDB::GetDB(false); db && db->IsOpen()) db->GetFolderCriteria(m_record.Criteria, m_record);
  SetRows(CCriteriaRows::FromRules(m_record.Criteria));
  if (m_record.LimitType == 1) {
    m_limitBox->setChecked(true);
    m_limit->setText(QString::number(m_record.LimitValue));
  }
  m_sort.Show(m_record);
}

// While m_loading is set, neither OnRowChanged nor UpdateRows does anything, so half-built rows
// are not validated or taken for edits. The single UpdateRows at the end does it for the finished
// set. m_changed is left alone.
void CDlgDynamicList::SetRows(const CCriteriaRows::Rows& rows) {
  m_loading = true;
  while (!m_rows.empty()) RemoveRow(RowCount() - 1);
  for (const SCriteriaRow& row : rows) {
    InsertRow(RowCount());
    m_rows.back()->FromRow(row);
  }
  m_loading = false;
  UpdateRows();
}

CCriteriaRows::Rows CDlgDynamicList::Rows() const {
  CCriteriaRows::Rows rows;
  for (const CDynamicControls* row : m_rows) rows.push_back(row->ToRow());
  return rows;
}

// Puts the new row at `index`, brought into 0 to RowCount(): with 3 rows, 9 appends. It doesn't
// check kMaxRows or set m_changed, because loading uses it too; the handler of the row's own
// button does both.
void CDlgDynamicList::InsertRow(int index) {
  index = qBound(0, index, RowCount());
  auto* row = new CDynamicControls(this);
  connect(row, &CDynamicControls::Changed, this, &CDlgDynamicList::OnRowChanged);
  connect(row, &CDynamicControls::AddBelow, this, [this](int below) {
    if (RowCount() >= CCriteriaRows::kMaxRows) return;
    InsertRow(below);
    m_changed = true;
  });
  // The last row stays, so the user has something to edit. RemoveRow itself has no such limit,
  // since SetRows empties the list with it.
  connect(row, &CDynamicControls::Remove, this, [this](int at) {
    if (RowCount() <= 1) return;
    RemoveRow(at);
    m_changed = true;
  });
  m_rows.insert(m_rows.begin() + index, row);
  m_rowsLayout->insertWidget(index, row);
  Renumber();
  UpdateRows();
}

// An index outside the rows is ignored.
void CDlgDynamicList::RemoveRow(int index) {
  if (index < 0 || index >= RowCount()) return;
  CDynamicControls* row = m_rows[static_cast<size_t>(index)];
  m_rows.erase(m_rows.begin() + index);
  m_rowsLayout->removeWidget(row);
  delete row;
  Renumber();
  UpdateRows();
}

// Needed after each insert or removal, because the rows behind that place have shifted.
void CDlgDynamicList::Renumber() {
  for (size_t i = 0; i < m_rows.size(); ++i) m_rows[i]->SetIndex(static_cast<int>(i));
}

void CDlgDynamicList::OnRowChanged() {
  if (m_loading) return;
  m_changed = true;
  UpdateRows();
}

// Shows And/Or only where a condition is followed by something it can be joined to. For the rows
// A, "(", B, C, ")", D it shows on A and B: C stands before a ")", D is last, and the brackets
// have none.
void CDlgDynamicList::UpdateRows() {
  if (m_loading) return;
  const int count = RowCount();
  for (int i = 0; i < count; ++i) {
    CDynamicControls* row = m_rows[static_cast<size_t>(i)];
    const int32_t field = row->Field();
    // A ")" row's And/Or would be stored nowhere: it stays hidden too.
    const bool relation = count > 1 && i + 1 < count && field != SCriteriaRow::kNone &&
                          field != SCriteriaRow::kOpen && field != SCriteriaRow::kClose &&
                          m_rows[static_cast<size_t>(i) + 1]->Field() != SCriteriaRow::kClose;
    row->RelationList()->setVisible(relation);
    row->RemoveButton()->setEnabled(count > 1);
    row->AddButton()->setEnabled(count < CCriteriaRows::kMaxRows);
  }
  ValidateCriteria();
}

// Runs on each edit for the label's colour and once more in accept(), which uses the problem to
// choose its message.
CCriteriaRows::EProblem CDlgDynamicList::ValidateCriteria() {
  const CCriteriaRows::EProblem problem = CCriteriaRows::Validate(Rows());
  m_label->setText(LabelText(problem == CCriteriaRows::EProblem::kNone));
  return problem;
}

void CDlgDynamicList::Refuse(int message, const QString& content) {
  ThePrompt().Ask(CPromptRequest::Error(this, CMsg(message), content, true));
}

// Every path that returns through Refuse or a failed title check keeps the dialog open with the
// record's title, limit and rules untouched.
void CDlgDynamicList::accept() {
  QString title = m_title->text();
  if (title.isEmpty()) return Refuse(291);
  switch (ValidateCriteria()) {
    case CCriteriaRows::EProblem::kNone: break;
    case CCriteriaRows::EProblem::kTooDeep:
      return Refuse(331, FormatMsg(46520, {QString::number(CCriteriaRows::kMaxGroupDepth)}));
    case CCriteriaRows::EProblem::kNoOwner: return Refuse(331, CMsg(46521));
    default: return Refuse(331, CMsg(332));
  }
  // The caller's titles win over the library's. The title is put back into the edit after the
  // check, so that edit and record agree.
  IFolderTitles& titles = m_titles ? *m_titles : CFolderTitles::Library();
  if (!CFolderTitles::CheckTitle(this, titles, m_isNew, m_record.ParentID, m_startTitle, title)) return;
  m_title->setText(title);
  // Every refusal comes before the record changes.
  const int limit = m_limitBox->isChecked() ? m_limit->text().toInt() : 0;
  if (m_limitBox->isChecked() && limit <= 0) return Refuse(338);
  m_record.Title = m_record.SortTitle = title.toStdString();
  m_record.Description = m_description->text().toStdString();
  m_record.Parental = m_rating->currentIndex();
  m_record.LimitType = m_limitBox->isChecked() ? 1 : 0;
  m_record.LimitValue = limit;
  m_sort.Apply(m_record);
  // The picture before the row is written, so that a new folder keeps it.
  if (CFolderPicture::Store(*m_picture, m_startHash, m_record)) m_changed = true;
  CDB* db = CDB::GetDB(false);
  // A new folder gets its ID here, before SaveCriteria, which ties the rules to that ID.
  if (db && db->IsOpen()) {
    if (m_isNew) {
      if (const int64_t id = db->AddFolder(m_record); id > 0) m_record.ID = id;
    } else
      db->UpdateFolder(m_record);
    SaveCriteria();
  }
  // Edits of the rows have set m_changed already; this adds the plain fields. A changed parental
  // level sets both flags.
  if (QString::fromStdString(m_record.Title) != m_startTitle || m_description->text() != m_startDescription ||
      m_record.LimitType != m_startLimitType || m_record.LimitValue != m_startLimitValue ||
      m_record.SortAttribute != m_startSort || m_record.SortAscending != m_startAscending)
    m_changed = true;
  if (m_record.Parental != m_startParental) m_changed = m_parentalChanged = true;
  QDialog::accept();
}

// Replaces the stored rules as a whole: the old ones are deleted, and the list is built again from
// the rows. Without a folder ID the record is left with no rules and nothing is written.
void CDlgDynamicList::SaveCriteria() {
  CDB* db = CDB::GetDB(false);
  m_record.Criteria.clear();
  if (!db || !db->IsOpen() || m_record.ID <= 0) return;
  db->DeleteFolderCriteria(m_record.ID);
  CCriteriaRows::Build(Rows(), m_record.ID, m_record.Criteria);
  db->AddCriteriaList(m_record.Criteria, m_record.ID);
  // The record's statements follow its new rules, as a fresh read would give them.
  CDBFuncs::BuildCriteriaQuery(m_record, m_record.Criteria);
}
