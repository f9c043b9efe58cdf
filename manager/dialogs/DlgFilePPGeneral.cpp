/*
 * Edits the plain fields and the metadata lists of one file on a property page. Load copies the
 * item into the controls and the working lists and keeps a load copy beside them. IsModified
 * compares the two, and Save writes the controls back into the item and the changed lists into the
 * library. The working lists and the load copy share their value objects, so a list counts as
 * changed when its pointers differ, not its texts. The online page edits the same working lists
 * through List.
 */
#include "manager/dialogs/DlgFilePPGeneral.h"

#include <sqlite3.h>

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/TimeUtils.h"
#include "core/db/DB.h"
#include "core/library/DBItemFile.h"
#include "manager/dialogs/DlgDynamicCriteriaAdd.h"
#include "manager/dialogs/DlgFilePS.h"
#include "manager/dialogs/MetadataKinds.h"
#include "manager/shell/BitmapSlider.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/DisplayFormat.h"
#include "manager/shell/Msg.h"
#include "manager/shell/MyBrowseEdit.h"
#include "manager/shell/Prompt.h"

namespace {

constexpr int kUntitledText = 344;
constexpr int kResetCommand = 32869;
constexpr int kSetTodayCommand = 32868;

QString Number(int value) { return QString::number(value); }
// A field's number read as decimal; anything else counts as 0.
int ReadNumber(const QLineEdit* edit) { return edit->text().trimmed().toInt(); }

// Makes new objects, so an ID that the library call writes into the result does not touch the
// working list until StoreLists copies it over.
std::vector<std::unique_ptr<CDBMetadata>> Copies(const CDlgFilePPGeneral::ValueList& list) {
  std::vector<std::unique_ptr<CDBMetadata>> copies;
  for (const auto& value : list) copies.push_back(std::make_unique<CDBMetadata>(*value));
  return copies;
}

// Makes new objects, so adding and deleting on the page does not reach the item's own lists before
// Save.
CDlgFilePPGeneral::ValueList Shared(const CDBItemFile::MetadataList& list) {
  CDlgFilePPGeneral::ValueList shared;
  for (const auto& value : list) shared.push_back(std::make_shared<CDBMetadata>(*value));
  return shared;
}

QLineEdit* NumberEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  // Typing is limited to whole numbers up to 999999. The field can still be emptied, and
  // ReadNumber then gives 0. The validator is a child of the edit and is deleted with it.
  edit->setValidator(new QIntValidator(0, 999999, edit));
  edit->setMaximumWidth(90);
  return edit;
}

}  // namespace

CDlgFilePPGeneral::CDlgFilePPGeneral(CDlgFilePS& sheet) : m_sheet(sheet) {
  setObjectName(QStringLiteral("DlgFilePPGeneral"));
}

CDlgFilePPGeneral::~CDlgFilePPGeneral() = default;

// Turns a kind into its slot in m_lists and m_loaded.lists, for example kMetadataGenre into 3. A
// kind that is not in kKinds gives 0, the artist slot, so callers must pass one of the six.
size_t CDlgFilePPGeneral::IndexOf(int kind) {
  const auto found = std::find(kKinds.begin(), kKinds.end(), kind);
  return found == kKinds.end() ? 0 : static_cast<size_t>(found - kKinds.begin());
}

CDlgFilePPGeneral::ValueList& CDlgFilePPGeneral::List(int kind) { return m_lists[IndexOf(kind)]; }

void CDlgFilePPGeneral::OnCreate() {
  Build();
  Load(true);
}

void CDlgFilePPGeneral::Build() {
  m_title = new CMyBrowseEdit(this);
  m_title->setObjectName(QStringLiteral("title"));
  m_ranking = new CBitmapSlider(this);
  m_ranking->setObjectName(QStringLiteral("ranking"));
  m_ranking->LoadBitmaps();
  // The slider position is the rating plus one: positions 0 to 11 stand for the ratings -1 to 10.
  m_ranking->SetRangeMin(0);
  m_ranking->SetRangeMax(11);
  m_parental = new QComboBox(this);
  m_parental->setObjectName(QStringLiteral("parental"));
  CGUIFuncs::FillComboParentalRatings(m_parental);
  m_playCount = NumberEdit(this, "playCount");
  m_playCount->setReadOnly(true);
  m_lastPlayed = new QLineEdit(this);
  m_lastPlayed->setObjectName(QStringLiteral("lastPlayed"));
  m_lastPlayed->setReadOnly(true);
  m_reset = new QToolButton(this);
  m_reset->setObjectName(QStringLiteral("reset"));
  m_reset->setText(CMsg(45511));
  // In this mode a click on the button itself runs OnReset, and the arrow beside it opens the
  // menu.
  m_reset->setPopupMode(QToolButton::MenuButtonPopup);
  auto* menu = new QMenu(m_reset);
  menu->addAction(CMsg(45511), this, &CDlgFilePPGeneral::OnResetDateOnly)->setData(kResetCommand);
  menu->addAction(CMsg(45512), this, &CDlgFilePPGeneral::OnSetToday)->setData(kSetTodayCommand);
  m_reset->setMenu(menu);
  connect(m_reset, &QToolButton::clicked, this, &CDlgFilePPGeneral::OnReset);
  m_description = new QPlainTextEdit(this);
  m_description->setObjectName(QStringLiteral("description"));
  // Tab moves on to the next control instead of being typed into the text.
  m_description->setTabChangesFocus(true);
  m_track = NumberEdit(this, "track");
  m_year = NumberEdit(this, "year");
  m_month = NumberEdit(this, "month");
  m_kinds = new QComboBox(this);
  m_kinds->setObjectName(QStringLiteral("kind"));
  FillMetadataKinds(m_kinds, EMetadataKindOrder::kAlbumFirst);
  m_kinds->setCurrentIndex(0);
  m_values = new QListWidget(this);
  m_values->setObjectName(QStringLiteral("values"));
  m_add = new QPushButton(CMsg(45513), this);
  m_add->setObjectName(QStringLiteral("add"));
  m_delete = new QPushButton(CMsg(45514), this);
  m_delete->setObjectName(QStringLiteral("delete"));
  // Connected after the combo is filled and the list and both buttons exist, because RefreshValues
  // uses all of them and filling the combo would already call it.
  connect(m_kinds, &QComboBox::currentIndexChanged, this, &CDlgFilePPGeneral::RefreshValues);
  connect(m_add, &QPushButton::clicked, this, &CDlgFilePPGeneral::OnAdd);
  connect(m_delete, &QPushButton::clicked, this, &CDlgFilePPGeneral::OnDelete);

  auto* played = new QHBoxLayout;
  played->addWidget(m_lastPlayed, 1);
  played->addWidget(m_reset);
  auto* numbers = new QHBoxLayout;
  numbers->addWidget(m_track);
  numbers->addWidget(new QLabel(CMsg(45517), this));
  numbers->addWidget(m_year);
  numbers->addWidget(new QLabel(CMsg(45518), this));
  numbers->addWidget(m_month);
  numbers->addStretch(1);
  auto* form = new QFormLayout;
  form->addRow(CMsg(32904), m_title);
  form->addRow(CMsg(45515), m_ranking);
  form->addRow(CMsg(45516), m_parental);
  form->addRow(CMsg(45519), m_playCount);
  form->addRow(CMsg(45520), played);
  form->addRow(CMsg(45521), m_description);
  form->addRow(CMsg(45522), numbers);

  auto* box = new QGroupBox(CMsg(45523), this);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_add);
  buttons->addWidget(m_delete);
  buttons->addStretch(1);
  auto* grid = new QGridLayout(box);
  grid->addWidget(new QLabel(CMsg(32903), box), 0, 0);
  grid->addWidget(m_kinds, 0, 1);
  grid->addWidget(m_values, 1, 0, 1, 2);
  grid->addLayout(buttons, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(box, 1);
  m_description->setMaximumHeight(70);
  m_values->setMinimumHeight(70);
}

// Without `refresh` the controls are filled from the item while the load copy stays. Values put
// into the item since the last refresh then differ from that copy, so IsModified reports them and
// they get saved. Before Build has made the controls, nothing happens.
void CDlgFilePPGeneral::Load(bool refresh) {
  CDBItemFile* file = m_sheet.File();
  if (!file || !m_title) return;
  if (refresh) {
    m_lists[IndexOf(kMetadataArtist)] = Shared(file->Artists);
    m_lists[IndexOf(kMetadataAlbumArtist)] = Shared(file->AlbumArtists);
    m_lists[IndexOf(kMetadataCreator)] = Shared(file->Creators);
    m_lists[IndexOf(kMetadataGenre)] = Shared(file->Genres);
    m_lists[IndexOf(kMetadataStudio)] = Shared(file->Studios);
    // The item holds its album as an ID and a name. Wrapping them in a list of one value lets the
    // album go through the same list code as the other five kinds.
    auto album = std::make_shared<CDBMetadata>();
    album->ID = file->AlbumID;
    album->Data = file->AlbumName;
    album->DataType = kMetadataAlbum;
    m_lists[IndexOf(kMetadataAlbum)] = {album};
    // The load copy takes the same pointers as m_lists, not new values. ListChanged relies on
    // this, since right after a refresh the pointers are equal. The values in braces must keep the
    // member order of SLoadCopy.
    m_loaded = {file->Title, file->SortTitle, file->Rating, file->Parental, file->PlayCount, file->Description,
                file->TrackOrder, file->Year, file->Month, m_lists};
  }
  // A rating of 7 is shown at position 8, and the clamp keeps a rating outside -1 to 10 within the
  // slider's range.
  m_ranking->SetPos(std::clamp(file->Rating + 1, 0, 11));
  m_parental->setCurrentIndex(file->Parental);
  m_title->setText(file->Title.empty() ? CMsg(kUntitledText).Text() : QString::fromStdString(file->Title));
  // The designed "<Untitled>" stays the default, selected, so typing replaces it.
  if (file->Title.empty()) m_title->selectAll();
  m_playCount->setText(Number(file->PlayCount));
  ShowLastPlayed(file->DateLastPlayed);
  m_description->setPlainText(QString::fromStdString(file->Description));
  m_track->setText(Number(file->TrackOrder));
  m_year->setText(Number(file->Year));
  m_month->setText(Number(file->Month));
  m_title->SetValue(QString::fromStdString(m_loaded.sortTitle));
  RefreshValues();
}

void CDlgFilePPGeneral::ShowLastPlayed(const CDBDate& date) {
  time_t seconds = 0;
  // A date of 0.0 is what the reset handlers store for no date; it and a value that cannot be
  // converted leave the field blank.
  if (date.Value == 0.0 || !vxm::OleToUnix(date.Value, seconds)) {
    m_lastPlayed->clear();
    return;
  }
  m_lastPlayed->setText(FormatDate(date.Value, true));
}

void CDlgFilePPGeneral::RefreshValues() {
  m_values->clear();
  const int kind = SelectedMetadataKind(m_kinds);
  m_values->setEnabled(kind != 0);
  m_add->setEnabled(kind != 0);
  m_delete->setEnabled(false);
  // Kind 0 means no kind is selected, so the list stays empty and the controls that were just
  // disabled stay so.
  if (kind == 0) return;
  for (const Value& value : List(kind)) {
    // A file without an album still has an album value with an empty name, which gets no row.
    if (value->Data.empty()) continue;
    auto* item = new QListWidgetItem(QString::fromStdString(value->Data), m_values);
    // The row keeps the plain address of its value as an identity for OnDelete, while the working
    // list owns the value. After a change to the list the rows must be built again, or they would
    // hold old addresses.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(value.get())));
  }
  if (m_values->count() > 0) {
    m_values->setCurrentRow(0);
    m_delete->setEnabled(true);
  }
}

void CDlgFilePPGeneral::OnAdd() {
  const int kind = SelectedMetadataKind(m_kinds);
  if (kind == 0) return;
  CDlgDynamicCriteriaAdd dialog(kind, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The new value has no library ID yet; StoreLists fills it in. Its type, and so the list it
  // joins, comes from the dialog's result.
  auto value = std::make_shared<CDBMetadata>();
  value->Data = dialog.Result().Data;
  value->DataType = dialog.Result().DataType;
  // A file has at most one album.
  ValueList& list = List(value->DataType);
  if (value->DataType == kMetadataAlbum) list.clear();
  list.push_back(std::move(value));
  RefreshValues();
}

void CDlgFilePPGeneral::OnDelete() {
  const QListWidgetItem* item = m_values->currentItem();
  const int kind = SelectedMetadataKind(m_kinds);
  if (!item || kind == 0) return;
  // The address is only compared, so two values with the same text are told apart and just the
  // selected one goes.
  const void* target = item->data(Qt::UserRole).value<void*>();
  ValueList& list = List(kind);
  list.erase(std::remove_if(list.begin(), list.end(), [target](const Value& v) { return v.get() == target; }),
             list.end());
  RefreshValues();
}

// Writes the item at once, because Save does not store the date. The 0 in the play count field is
// what IsModified and Save read.
void CDlgFilePPGeneral::OnReset() {
  CDBItemFile* file = m_sheet.File();
  if (!file) return;
  file->PlayCount = 0;
  file->DateLastPlayed = CDBDate(0.0);
  m_playCount->setText(Number(0));
  m_lastPlayed->clear();
}

void CDlgFilePPGeneral::OnResetDateOnly() {
  CDBItemFile* file = m_sheet.File();
  if (!file) return;
  file->DateLastPlayed = CDBDate(0.0);
  m_playCount->setText(Number(0));
  m_lastPlayed->clear();
}

void CDlgFilePPGeneral::OnSetToday() {
  CDBItemFile* file = m_sheet.File();
  if (!file) return;
  file->DateLastPlayed = CDBDate(vxm::OleNow());
  // Counts on from the shown number: 4 becomes 5, and the new field text then differs from the
  // load copy, so the page counts as modified.
  file->PlayCount = ReadNumber(m_playCount) + 1;
  m_playCount->setText(Number(file->PlayCount));
  ShowLastPlayed(file->DateLastPlayed);
}

// Compares pointers in order, not names. Deleting a value and adding the same name again makes a
// new object and therefore counts as a change.
bool CDlgFilePPGeneral::ListChanged(size_t index) const {
  const ValueList& now = m_lists[index];
  const ValueList& then = m_loaded.lists[index];
  if (now.size() != then.size()) return true;
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i] != then[i]) return true;
  return false;
}

bool CDlgFilePPGeneral::IsModified() const {
  // A page whose controls were not built yet has nothing the user could have edited.
  if (!m_title) return false;
  if (m_title->text().toStdString() != m_loaded.title) return true;
  if (m_title->Value().toStdString() != m_loaded.sortTitle) return true;
  // Both sides are clamped alike, so an untouched rating of 12, shown at position 11, is not taken
  // for an edit.
  if (m_ranking->GetPos() != std::clamp(m_loaded.rating + 1, 0, 11)) return true;
  if (m_parental->currentIndex() != m_loaded.parental) return true;
  if (ReadNumber(m_playCount) != m_loaded.playCount) return true;
  if (m_description->toPlainText().toStdString() != m_loaded.description) return true;
  if (ReadNumber(m_track) != m_loaded.track || ReadNumber(m_year) != m_loaded.year ||
      ReadNumber(m_month) != m_loaded.month)
    return true;
  for (size_t i = 0; i < kKinds.size(); ++i)
    if (ListChanged(i)) return true;
  return false;
}

// Needs the built page; CheckNames and Save test m_title before they call it.
bool CDlgFilePPGeneral::HasNames() const { return !m_title->text().isEmpty() && !m_title->Value().isEmpty(); }

// A page that was not built passes without a prompt, since Save writes nothing for it either.
bool CDlgFilePPGeneral::CheckNames() {
  if (!m_title || HasNames()) return true;
  ThePrompt().Ask(CPromptRequest::Error(window(), CMsg(291), QString(), true));
  return false;
}

bool CDlgFilePPGeneral::Save() {
  CDBItemFile* file = m_sheet.File();
  if (!file || !m_title) return true;
  // Tested before the first assignment, so a false result leaves the item as it was.
  if (!HasNames()) return false;
  file->Title = m_title->text().toStdString();
  file->SortTitle = m_title->Value().toStdString();
  // Undoes the shift made in Load: position 8 is stored as 7 and position 0 as -1.
  file->Rating = m_ranking->GetPos() - 1;
  file->Parental = m_parental->currentIndex();
  file->PlayCount = ReadNumber(m_playCount);
  file->Description = m_description->toPlainText().toStdString();
  file->TrackOrder = ReadNumber(m_track);
  file->Year = ReadNumber(m_year);
  file->Month = ReadNumber(m_month);
  StoreLists(*file);
  return true;
}

void CDlgFilePPGeneral::StoreLists(CDBItemFile& file) {
  CDB* db = CDB::GetDB(false);
  // Without an open library neither the links nor the item's own metadata lists are changed.
  if (!db || !db->IsOpen()) return;
  // During SaveFile a transaction is normally open already, so `own` is false and the links are
  // stored together with the rest. Called alone, this opens and ends its own.
  const bool own = sqlite3_get_autocommit(db->Handle()) && db->BeginTransaction();
  for (size_t i = 0; i < kKinds.size(); ++i) {
    if (!ListChanged(i)) continue;
    // The library call gets both states, the load copy as `before` and the working list as
    // `after`, with the kind they belong to.
    const auto before = Copies(m_loaded.lists[i]);
    auto after = Copies(m_lists[i]);
    db->UpdateMetadataList(file.ID, before, after, kKinds[i]);
    // The stored values keep the IDs they got.
    for (size_t k = 0; k < after.size(); ++k) m_lists[i][k]->ID = after[k]->ID;
  }
  if (own) db->EndTransaction();
  // The order must match the first five entries of kKinds, because the same index picks the source
  // and the target below. The album is missing here, as the item holds it as an ID and a name.
  CDBItemFile::MetadataList* lists[] = {&file.Artists, &file.AlbumArtists, &file.Creators, &file.Genres,
                                        &file.Studios};
  for (size_t i = 0; i < 5; ++i) *lists[i] = Copies(m_lists[i]);
  const ValueList& album = m_lists[IndexOf(kMetadataAlbum)];
  // Read after the loop above has copied the IDs back, so a newly added album gives its stored ID
  // and not the empty one. No album gives 0 and an empty name.
  file.AlbumID = album.empty() ? 0 : album.front()->ID;
  file.AlbumName = album.empty() ? std::string() : album.front()->Data;
}
