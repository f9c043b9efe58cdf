/*
 * Edits an ordered list of metadata fields and, for a new folder, turns it into criteria rules on
 * OK. m_levels, top level first, is the working state: the constructor fills it through
 * LoadLevels, the button handlers change it along with m_selected, and ShowLevels and
 * FillFieldList redraw the tree and the unused fields from it. The widgets must exist before any
 * of these run. accept checks the input, copies it into the caller's record and stores the folder;
 * BuildCriteria runs only once a new folder has its id.
 */
#include "manager/dialogs/DlgDynamicTree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/db/DB.h"
#include "core/library/CriteriaCodes.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogHeader.h"
#include "manager/dialogs/FolderPicture.h"
#include "manager/dialogs/FolderTitles.h"
#include "manager/dialogs/TitleFields.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"

namespace {

constexpr int32_t kTreeSubtype = 7;
constexpr int kCodeRole = Qt::UserRole;

struct SLevelField {
  int32_t code;
  int text;
};
// The code is what ends up in CDBCriteria::Type, so changing one alters how stored trees are read.
constexpr SLevelField kLevelFields[] = {{2, 355}, {3, 317}, {4, 313}, {5, 314}, {6, 315}, {7, 361},
                                        {8, 359}, {9, 366}, {10, 357}, {15, 316}, {16, 318}};
constexpr int kUnknownText = 290;
// The media limit's tests, top of its chain first.
constexpr int32_t kMediaOrder[] = {vxm::kTypePhoto, vxm::kTypeMusic, vxm::kTypeVideo};

// Codes read from stored rules are not checked against the table, so one it lacks, such as 11,
// gets the fallback text.
QString Caption(int32_t code) {
  for (const SLevelField& field : kLevelFields)
    if (field.code == code) return CMsg(field.text);
  return CMsg(kUnknownText);
}

QString Native(const std::string& text) { return QString::fromStdString(text); }

std::unique_ptr<CDBCriteria> MakeRule(int32_t type, int32_t operand, int64_t number, int32_t sibling,
                                      int32_t child, bool folders) {
  auto rule = std::make_unique<CDBCriteria>();
  rule->Type = type;
  rule->Operand = operand;
  rule->NumericValue = number;
  rule->RelationSibling = sibling;
  rule->RelationChild = child;
  rule->Folders = folders;
  return rule;
}

}  // namespace

CDlgDynamicTree::CDlgDynamicTree(CDBItemFolder& folder, QWidget* parent)
    : QDialog(parent), m_record(folder), m_isNew(folder.ID <= 0) {
  setObjectName(QStringLiteral("DlgDynamicTree"));
  setWindowTitle(CMsg(m_isNew ? 381 : 380));
  auto* header = new CDialogHeader(this, CMsg(380), CMsg(383));
  m_picture = header->Picture();
  m_startHash = CFolderPicture::Edit(*m_picture, folder.ThumbnailID, kBuiltInPicture);
  auto* fields = CTitleFields::Make(this, m_title, m_description);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addSpacing(6);
  layout->addLayout(fields);
  layout->addWidget(BuildLevels(), 1);
  layout->addWidget(BuildOptions());
  layout->addWidget(buttons);
  resize(560, 460);

  CTitleFields::Show(folder, m_title, m_description);
  m_rating->setCurrentIndex(qBound(0, folder.Parental, CDBItemFolder::kParentalLevels - 1));
  m_startTitle = Native(folder.Title);
  m_startDescription = Native(folder.Description);
  m_startSort = folder.SortAttribute;
  m_startAscending = folder.SortAscending;
  m_startParental = folder.Parental;
  m_sort.Show(folder);
  LoadLevels();
  FillFieldList();
  // An existing folder shows its levels but does not let them be edited. FillFieldList has just
  // selected row 0, hence the reset to -1. UpdateButtons returns early for such a folder, so
  // clicking a level does not switch the buttons on again.
  if (!m_isNew) {
    m_fields->setCurrentRow(-1);
    for (QWidget* fixed : std::initializer_list<QWidget*>{m_add, m_remove, m_up, m_down, m_video, m_music, m_photo,
                                                          m_fields})
      fixed->setEnabled(false);
  }
  m_sort.UpdateEnabled();
}

CDlgDynamicTree::~CDlgDynamicTree() = default;

QWidget* CDlgDynamicTree::BuildLevels() {
  auto* box = new QWidget(this);
  m_tree = new QTreeWidget(box);
  m_tree->setObjectName(QStringLiteral("levels"));
  m_tree->setHeaderHidden(true);
  m_tree->setItemsExpandable(false);  // every level stays expanded
  // Each level is the single child of the one above, so the number of parents is the index in
  // m_levels: the third level has two parents and gives 2.
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!item) return;
    int depth = 0;
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) ++depth;
    m_selected = depth;
    UpdateButtons();
  });
  m_add = new QPushButton(CMsg(46503), box);
  m_remove = new QPushButton(CMsg(46504), box);
  m_up = new QPushButton(CMsg(46505), box);
  m_down = new QPushButton(CMsg(46506), box);
  connect(m_add, &QPushButton::clicked, this, &CDlgDynamicTree::OnAdd);
  connect(m_remove, &QPushButton::clicked, this, &CDlgDynamicTree::OnRemove);
  connect(m_up, &QPushButton::clicked, this, &CDlgDynamicTree::OnMoveUp);
  connect(m_down, &QPushButton::clicked, this, &CDlgDynamicTree::OnMoveDown);
  m_fields = new QListWidget(box);
  m_fields->setObjectName(QStringLiteral("fields"));
  m_fields->setSortingEnabled(true);
  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  for (QPushButton* button : {m_add, m_remove, m_up, m_down}) middle->addWidget(button);
  middle->addStretch(1);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 6, 0, 0);
  row->addWidget(m_tree, 1);
  row->addLayout(middle);
  row->addWidget(m_fields, 1);
  return box;
}

QWidget* CDlgDynamicTree::BuildOptions() {
  auto* box = new QWidget(this);
  m_video = new QCheckBox(CMsg(373), box);
  m_music = new QCheckBox(CMsg(374), box);
  m_photo = new QCheckBox(CMsg(375), box);
  m_rating = new QComboBox(box);
  CGUIFuncs::FillComboParentalRatings(m_rating);
  m_sort.Make(box);
  // clicked reports user clicks but not setChecked, which is why the constructor calls
  // UpdateEnabled itself at the end.
  connect(m_sort.Box(), &QCheckBox::clicked, this, [this] { m_sort.UpdateEnabled(); });
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* media = new QHBoxLayout;
  for (QCheckBox* check : {m_video, m_music, m_photo}) media->addWidget(check);
  media->addStretch(1);
  auto* order = new QHBoxLayout;
  m_sort.AddTo(order);
  order->addStretch(1);
  grid->addWidget(new QLabel(CMsg(46507), box), 0, 0);
  grid->addLayout(media, 0, 1);
  grid->addWidget(new QLabel(CMsg(46496), box), 1, 0);
  grid->addWidget(m_rating, 1, 1, Qt::AlignLeft);
  grid->addLayout(order, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  return box;
}

// Reads back the shape BuildCriteria makes: from each top rule it follows FirstChild down, taking
// rules with Folders set as levels and type rules as media boxes. The group rule heading the media
// limit matches neither test and is passed over.
void CDlgDynamicTree::LoadLevels() {
  m_levels.clear();
  if (!m_isNew && m_record.Criteria.empty())
    if (CDB* db = CDB::GetDB(false); db && db->IsOpen()) db->GetFolderCriteria(m_record.Criteria, m_record);
  for (const auto& top : m_record.Criteria)
    for (const CDBCriteria* rule = top.get(); rule; rule = rule->FirstChild.get()) {
      if (rule->Folders) {
        m_levels.push_back(rule->Type);
      } else if (rule->Type == vxm::kCriteriaType && rule->Operand == vxm::kOperandIs) {
        if (rule->NumericValue == vxm::kTypeVideo) m_video->setChecked(true);
        if (rule->NumericValue == vxm::kTypeMusic) m_music->setChecked(true);
        if (rule->NumericValue == vxm::kTypePhoto) m_photo->setChecked(true);
      }
    }
  m_selected = m_levels.empty() ? -1 : static_cast<int>(m_levels.size()) - 1;
  ShowLevels();
}

void CDlgDynamicTree::ShowLevels() {
  // The currentItemChanged handler writes m_selected, which the loop still needs to find the
  // current item, so signals are blocked during the rebuild. UpdateButtons is therefore called by
  // hand at the end.
  const QSignalBlocker block(m_tree);
  m_tree->clear();
  QTreeWidgetItem* parent = nullptr;
  QTreeWidgetItem* current = nullptr;
  for (size_t i = 0; i < m_levels.size(); ++i) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, Caption(m_levels[i]));
    item->setData(0, kCodeRole, m_levels[i]);
    if (static_cast<int>(i) == m_selected) current = item;
    parent = item;
  }
  m_tree->expandAll();
  if (current) m_tree->setCurrentItem(current);
  UpdateButtons();
}

void CDlgDynamicTree::FillFieldList() {
  m_fields->clear();
  for (const SLevelField& field : kLevelFields) {
    if (std::find(m_levels.begin(), m_levels.end(), field.code) != m_levels.end()) continue;
    auto* item = new QListWidgetItem(CMsg(field.text), m_fields);
    item->setData(kCodeRole, field.code);
  }
  if (m_fields->count() > 0) m_fields->setCurrentRow(0);
  UpdateButtons();
}

// With three levels, index 0 allows only Down, index 1 both moves and index 2 only Up. Add depends
// on unused fields alone, not on the selection.
void CDlgDynamicTree::UpdateButtons() {
  if (!m_isNew) return;
  const int count = static_cast<int>(m_levels.size());
  const bool selected = m_selected >= 0 && m_selected < count;
  m_add->setEnabled(m_fields->count() > 0);
  m_remove->setEnabled(selected);
  m_up->setEnabled(selected && m_selected > 0);
  m_down->setEnabled(selected && m_selected + 1 < count);
}

void CDlgDynamicTree::SelectLevel(int index) {
  m_selected = index >= 0 && index < static_cast<int>(m_levels.size()) ? index : -1;
  ShowLevels();
}

bool CDlgDynamicTree::SelectField(int32_t field) {
  for (int row = 0; row < m_fields->count(); ++row)
    if (m_fields->item(row)->data(kCodeRole).toInt() == field) {
      m_fields->setCurrentRow(row);
      return true;
    }
  return false;
}

void CDlgDynamicTree::OnAdd() {
  QListWidgetItem* chosen = m_fields->currentItem();
  if (!m_isNew || !chosen) return;
  // Directly below the selected level; the deepest place without a selection.
  const int at = m_selected >= 0 ? m_selected + 1 : static_cast<int>(m_levels.size());
  // The code is read before FillFieldList clears the list, which deletes the entry chosen points
  // to. With levels 2, 3, 4 and index 0 selected, the new field goes between 2 and 3.
  m_levels.insert(m_levels.begin() + at, chosen->data(kCodeRole).toInt());
  m_selected = at;
  ShowLevels();
  FillFieldList();
}

void CDlgDynamicTree::OnRemove() {
  if (!m_isNew || m_selected < 0 || m_selected >= static_cast<int>(m_levels.size())) return;
  m_levels.erase(m_levels.begin() + m_selected);
  // The level above takes the selection (none when the top one went).
  m_selected = m_selected - 1 >= 0 ? m_selected - 1 : (m_levels.empty() ? -1 : 0);
  ShowLevels();
  FillFieldList();
}

// The range is checked again because this method is public and can be called with the button
// disabled. The same fields stay in use, so the field list needs no refill.
void CDlgDynamicTree::OnMoveUp() {
  if (!m_isNew || m_selected <= 0 || m_selected >= static_cast<int>(m_levels.size())) return;
  std::swap(m_levels[m_selected], m_levels[m_selected - 1]);
  --m_selected;
  ShowLevels();
}

void CDlgDynamicTree::OnMoveDown() {
  if (!m_isNew || m_selected < 0 || m_selected + 1 >= static_cast<int>(m_levels.size())) return;
  std::swap(m_levels[m_selected], m_levels[m_selected + 1]);
  ++m_selected;
  ShowLevels();
}

// Only shows the message; accept returns right after it without reaching QDialog::accept, so the
// dialog stays open.
void CDlgDynamicTree::Refuse(int message) {
  ThePrompt().Ask(CPromptRequest::Error(this, CMsg(message), QString(), true));
}

// Leaves at most two top rules: the media group, if a box is ticked, and the chain of levels. A
// parent owns its FirstChild; Parent points back without owning.
void CDlgDynamicTree::BuildCriteria() {
  m_record.Criteria.clear();
  // Same order as kMediaOrder; the loop below pairs the two by index.
  const bool media[] = {m_photo->isChecked(), m_music->isChecked(), m_video->isChecked()};
  if (media[0] || media[1] || media[2]) {
    auto group = MakeRule(vxm::kCriteriaGroup, vxm::kOperandNone, 0, vxm::kRelationAnd, vxm::kRelationOr, false);
    CDBCriteria* tail = group.get();
    // Each ticked type becomes the child of the one before, not its sibling: photo and video give
    // the chain group, photo, video.
    for (size_t i = 0; i < 3; ++i) {
      if (!media[i]) continue;
      tail->FirstChild = MakeRule(vxm::kCriteriaType, vxm::kOperandIs, kMediaOrder[i], 0, vxm::kRelationOr, false);
      tail->FirstChild->Parent = tail;
      tail = tail->FirstChild.get();
    }
    m_record.Criteria.push_back(std::move(group));
  }
  std::unique_ptr<CDBCriteria> top;
  // Runs from the deepest level up, since each new rule takes over the chain made so far. Levels
  // 2, 3 make rule 3 first, then rule 2 with 3 as its child.
  for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
    auto rule = MakeRule(*level, vxm::kOperandIsNot, 0, vxm::kRelationAnd, 0, true);
    if (top) {
      top->Parent = rule.get();
      rule->FirstChild = std::move(top);
    }
    top = std::move(rule);
  }
  if (top) m_record.Criteria.push_back(std::move(top));
  // The id must already be in the record, so accept sets it before calling this.
  for (auto& rule : m_record.Criteria)
    for (CDBCriteria* r = rule.get(); r; r = r->FirstChild.get()) r->FolderID = m_record.ID;
}

void CDlgDynamicTree::accept() {
  // The record stays untouched until the title and level checks have passed. Having no media box
  // ticked is accepted and means no limit.
  QString title = m_title->text();
  if (title.isEmpty()) return Refuse(291);
  if (m_levels.empty()) return Refuse(378);
  IFolderTitles& titles = m_titles ? *m_titles : CFolderTitles::Library();
  if (!CFolderTitles::CheckTitle(this, titles, m_isNew, m_record.ParentID, m_startTitle, title)) return;
  m_title->setText(title);
  m_record.Type = vxm::kTypeDynamicFolder;
  m_record.Subtype = kTreeSubtype;
  m_record.Title = m_record.SortTitle = title.toStdString();
  m_record.Description = m_description->text().toStdString();
  m_record.Parental = m_rating->currentIndex();
  m_sort.Apply(m_record);
  // Compared with the values the constructor kept. This comes first because the later tests only
  // set the flag to true.
  m_changed = title != m_startTitle || m_description->text() != m_startDescription ||
              m_record.SortAttribute != m_startSort || m_record.SortAscending != m_startAscending;
  if (m_record.Parental != m_startParental) m_changed = m_parentalChanged = true;
  // Before the row is written, so that a new folder keeps it.
  if (CFolderPicture::Store(*m_picture, m_startHash, m_record)) m_changed = true;
  CDB* db = CDB::GetDB(false);
  if (db && db->IsOpen()) {
    if (!m_isNew) {
      db->UpdateFolder(m_record);
    } else if (const int64_t id = db->AddFolder(m_record); id > 0) {
      m_record.ID = id;
      // Rules are stored after the row because they need its id. Rules already filed under that id
      // are deleted first, so the new list does not add to them.
      db->DeleteFolderCriteria(id);
      BuildCriteria();
      db->AddCriteriaList(m_record.Criteria, id);
    }
  }
  QDialog::accept();
}
