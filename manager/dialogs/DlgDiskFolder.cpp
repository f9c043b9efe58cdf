/*
 * Edits a disk folder item: its paths, title, description, extensions, update schedule, rating and
 * picture. The constructor builds the widgets, then Initialise fills them from the record and
 * takes the start values that accept later compares with. Several folders share one text field
 * joined by "|", and extensions share another joined by ";"; the browse, add and media box
 * handlers edit those texts directly. On accept, the title, folders, schedule and extensions are
 * checked in that order before the record is written and the change flags are set.
 */
#include "manager/dialogs/DlgDiskFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"
#include "core/library/MediaExtensions.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogHeader.h"
#include "manager/dialogs/FolderPicture.h"
#include "manager/dialogs/FolderTitles.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"

namespace {

constexpr int32_t kDiskFolderSubtype = 4;
constexpr QChar kFolderSeparator = u'|';
constexpr QChar kExtensionSeparator = u';';
constexpr int kUnitTexts[] = {395, 396, 397, 726};  // minutes, hours, days, real time
// Must stay the position of the real time entry in kUnitTexts. The record stores the position plus
// one, so hours, at 1, is kept as 2, and 0 is left to mean no automatic update.
constexpr int kRealTimeIndex = 3;

QString Native(const std::string& text) { return QString::fromStdString(text); }

// The UNC form of a path (a failed conversion keeps it).
QString UncPath(const QString& path) { return Native(CDBFuncs::GetUNCPath(path.toStdString())); }

// Without the trailing separators; the root keeps its one.
QString WithoutTrailingSlash(QString path) {
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

// A list text with a ";" after each part that lacks one.
QString DefaultExtensions() {
  // Lists "avi;mkv" and "jpg;" would join to "avi;mkv;jpg;". The closing separator gives an empty
  // last token when the text is split.
  QString text;
  for (const char* list : {VideoExtensions, ImageExtensions, AudioExtensions}) {
    text += QString::fromLatin1(list);
    if (!text.endsWith(kExtensionSeparator)) text += kExtensionSeparator;
  }
  return text;
}

int IndexOfNoCase(const QStringList& tokens, const QString& token) {
  for (int i = 0; i < tokens.size(); ++i)
    if (tokens[i].compare(token, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace

CDlgDiskFolder::CDlgDiskFolder(CDBItemFolder& folder, QWidget* parent)
    : QDialog(parent), m_record(folder), m_isNew(folder.ID <= 0) {
  setObjectName(QStringLiteral("DlgDiskFolder"));
  // getExistingDirectory returns an empty string on cancel, which the callers take as no choice.
  // The callers also accept an empty ChooseFolder.
  ChooseFolder = [](QWidget* owner) {
    return QFileDialog::getExistingDirectory(owner, QString(), QString(), QFileDialog::ShowDirsOnly);
  };
  auto* header = new CDialogHeader(this, CMsg(413), CMsg(416));
  m_picture = header->Picture();
  // The hash is kept for CFolderPicture::Store in accept, whose true result marks the item as
  // changed.
  m_startHash = CFolderPicture::Edit(*m_picture, folder.ThumbnailID, kBuiltInPicture);

  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addSpacing(6);
  layout->addWidget(BuildFields());
  layout->addWidget(BuildSchedule());
  layout->addStretch(1);
  layout->addWidget(buttons);
  // Initialise touches widgets from both builders, so it has to follow them. The size hint is read
  // after that, once the contents are in place.
  Initialise();
  resize(520, sizeHint().height());
}

CDlgDiskFolder::~CDlgDiskFolder() = default;

QWidget* CDlgDiskFolder::BuildFields() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  m_title = new QLineEdit(box);
  m_folder = new QLineEdit(box);
  m_browse = m_folder->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
  connect(m_browse, &QAction::triggered, this, &CDlgDiskFolder::ChooseInitialFolder);
  // textChanged also fires when code calls setText with a different text, so the browse action
  // follows changes made by the choosers as well as typing.
  connect(m_folder, &QLineEdit::textChanged, this, &CDlgDiskFolder::OnFolderTextChanged);
  m_addFolder = new QPushButton(QStringLiteral("+"), box);
  m_addFolder->setFixedWidth(m_addFolder->sizeHint().height() + 4);
  connect(m_addFolder, &QPushButton::clicked, this, &CDlgDiskFolder::OnAddFolder);
  m_description = new QLineEdit(box);
  m_extensionsEdit = new QLineEdit(box);
  m_video = new QCheckBox(CMsg(373), box);
  m_photo = new QCheckBox(CMsg(375), box);
  m_music = new QCheckBox(CMsg(374), box);
  // clicked is not emitted by setChecked, so Initialise can tick these boxes without changing the
  // extension text.
  connect(m_video, &QCheckBox::clicked, this, [this] { OnMediaBox(m_video, VideoExtensions); });
  connect(m_photo, &QCheckBox::clicked, this, [this] { OnMediaBox(m_photo, ImageExtensions); });
  connect(m_music, &QCheckBox::clicked, this, [this] { OnMediaBox(m_music, AudioExtensions); });
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(m_folder, 1);
  folderRow->addWidget(m_addFolder);
  auto* mediaRow = new QHBoxLayout;
  for (QCheckBox* media : {m_video, m_photo, m_music}) mediaRow->addWidget(media);
  mediaRow->addStretch(1);
  grid->addWidget(new QLabel(CMsg(46490), box), 0, 0);
  grid->addWidget(m_title, 0, 1);
  grid->addWidget(new QLabel(CMsg(46491), box), 1, 0);
  grid->addLayout(folderRow, 1, 1);
  grid->addWidget(new QLabel(CMsg(46492), box), 2, 0);
  grid->addWidget(m_description, 2, 1);
  grid->addWidget(new QLabel(CMsg(46493), box), 3, 0);
  grid->addWidget(m_extensionsEdit, 3, 1);
  grid->addLayout(mediaRow, 4, 1);
  grid->setColumnStretch(1, 1);
  return box;
}

QWidget* CDlgDiskFolder::BuildSchedule() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 6, 0, 0);
  m_autoUpdate = new QCheckBox(CMsg(46495), box);
  m_frequency = new QLineEdit(box);
  // The validator lets 0 be typed; ReadSchedule is what refuses a number below 1.
  m_frequency->setValidator(new QIntValidator(0, 1000000, m_frequency));
  m_frequency->setMaximumWidth(70);
  m_unit = new QComboBox(box);
  for (int text : kUnitTexts) m_unit->addItem(CMsg(text));
  // A QComboBox selects the first item added to it. Clearing that makes the user pick a unit,
  // since ReadSchedule refuses an index of -1 while automatic update is on.
  m_unit->setCurrentIndex(-1);
  connect(m_autoUpdate, &QCheckBox::clicked, this, &CDlgDiskFolder::OnAutoUpdate);
  connect(m_unit, &QComboBox::currentIndexChanged, this, &CDlgDiskFolder::OnUnitChanged);
  m_rating = new QComboBox(box);
  CGUIFuncs::FillComboParentalRatings(m_rating);
  m_subfolders = new QCheckBox(CMsg(46497), box);
  m_configure = new QCheckBox(CMsg(45002), box);
  auto* updateRow = new QHBoxLayout;
  updateRow->addWidget(m_autoUpdate);
  updateRow->addWidget(m_frequency);
  updateRow->addWidget(m_unit);
  updateRow->addStretch(1);
  auto* ratingRow = new QHBoxLayout;
  ratingRow->addWidget(new QLabel(CMsg(46496), box));
  ratingRow->addWidget(m_rating);
  ratingRow->addStretch(1);
  grid->addLayout(updateRow, 0, 0);
  grid->addLayout(ratingRow, 1, 0);
  grid->addWidget(m_subfolders, 2, 0);
  grid->addWidget(m_configure, 3, 0);
  return box;
}

void CDlgDiskFolder::Initialise() {
  setWindowTitle(CMsg(m_isNew ? 414 : 413));
  if (m_isNew) {
    for (QCheckBox* media : {m_video, m_photo, m_music}) media->setChecked(true);
    m_extensionsEdit->setText(DefaultExtensions());
  } else {
    // Read-only also keeps the browse action off through OnFolderTextChanged. The "+" button can
    // still append folders to an existing item.
    m_folder->setReadOnly(true);
    m_folder->setText(Native(m_record.Path));
    m_extensionsEdit->setText(Native(m_record.FileExtensions));
    // The media boxes stay unticked for an existing item, but its extension text can still be
    // edited by hand. The subfolder box takes its state from the record below, so accept writes
    // the same value back.
    for (QCheckBox* box : {m_video, m_photo, m_music, m_subfolders, m_configure}) box->setEnabled(false);
  }
  m_title->setText(Native(m_record.Title));
  m_description->setText(Native(m_record.Description));
  m_rating->setCurrentIndex(qBound(0, m_record.Parental, CDBItemFolder::kParentalLevels - 1));
  if (m_record.UpdateType != 0) {
    m_autoUpdate->setChecked(true);
    // The reverse of ReadSchedule: a stored type of 2 selects index 1, hours. A type beyond the
    // list is bounded to the last entry.
    m_unit->setCurrentIndex(qBound(0, m_record.UpdateType - 1, kRealTimeIndex));
    m_frequency->setText(m_record.UpdateType == kRealTime ? QString()
                                                          : QString::number(m_record.UpdateFrequency));
  }
  m_extensionsEdit->setCursorPosition(0);
  m_subfolders->setChecked(m_record.ProcessSubfolders);
  // Setting the check box above emitted no clicked signal, so the enabled states have to be worked
  // out here.
  OnAutoUpdate();
  // A new item's folder field has had no text set and so has sent no textChanged; this call sets
  // the browse action for it too.
  OnFolderTextChanged(m_folder->text());
  m_startTitle = Native(m_record.Title);
  m_startDescription = Native(m_record.Description);
  // Read from the field and not the record, so a new item starts from the default list and leaving
  // that list alone does not count as a change.
  m_startExtensions = m_extensionsEdit->text().split(kExtensionSeparator);
  m_startParental = m_record.Parental;
  m_startUpdateType = m_record.UpdateType;
  m_startUpdateFrequency = m_record.UpdateFrequency;
  m_startFolders = m_folder->text();
}

int CDlgDiskFolder::exec() {
  // Cancelling this first choice does not end the dialog; it opens with the folder field as it
  // was.
  if (m_isNew) ChooseInitialFolder();
  return QDialog::exec();
}

bool CDlgDiskFolder::AcceptChosenPath(const QString& path) {
  // A "|" inside a path would be read as a separator: "/media/a|b" would later be checked as the
  // two folders "/media/a" and "b".
  if (!path.contains(kFolderSeparator)) return true;
  Refuse(46519, path);
  return false;
}

void CDlgDiskFolder::ChooseInitialFolder() {
  const QString chosen = ChooseFolder ? ChooseFolder(this) : QString();
  if (chosen.isEmpty() || !AcceptChosenPath(chosen)) return;
  const QString path = WithoutTrailingSlash(UncPath(chosen));
  // This replaces the whole field, unlike OnAddFolder, which appends to it.
  m_folder->setText(path);
  if (path.isEmpty()) return;
  const int slash = path.lastIndexOf(u'/');
  // "/media/Films" gives the title "Films". For the root "/" nothing follows the slash, so the
  // path itself becomes the title.
  const QString name = slash >= 0 ? path.mid(slash + 1) : path;
  m_title->setText(name.isEmpty() ? path : name);
  CDB* db = CDB::GetDB(false);
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  // The current picture stays unless the open library has a thumbnail with content for this path.
  // The QByteArray takes its own copy, so data may be released on return.
  if (db && db->IsOpen() && db->FindFolderThumbnail(path.toStdString(), data, size) && data && size > 0)
    m_picture->SetPicture(QByteArray(reinterpret_cast<const char*>(data.get()), static_cast<qsizetype>(size)));
}

void CDlgDiskFolder::OnAddFolder() {
  const QString chosen = ChooseFolder ? ChooseFolder(this) : QString();
  if (chosen.isEmpty() || !AcceptChosenPath(chosen)) return;
  QString text = m_folder->text();
  if (text.isEmpty()) {
    text = chosen;
  } else {
    // Adding "/b" to "/a" gives "/a|/b"; a separator the user has already typed is not doubled.
    if (!text.endsWith(kFolderSeparator)) text += kFolderSeparator;
    text += chosen;
  }
  m_folder->setText(text);
  // Has to follow setText, whose textChanged handler would turn browsing back on when the field
  // holds a single folder.
  m_browse->setEnabled(false);
}

void CDlgDiskFolder::OnFolderTextChanged(const QString& text) {
  // Browsing overwrites the field, so it is offered only while the text has no separator and would
  // not discard a list of folders.
  m_browse->setEnabled(!m_folder->isReadOnly() && (text.isEmpty() || !text.contains(kFolderSeparator)));
}

// Adds or removes the entries of list, ignoring case, and leaves the other tokens in their order.
// Removing "JPG;" from "avi;jpg" leaves "avi"; adding an entry that is already there changes
// nothing.
QString CDlgDiskFolder::ToggleExtensions(const QString& text, const QString& list, bool add) {
  QStringList tokens = text.split(kExtensionSeparator);
  for (const QString& token : list.split(kExtensionSeparator)) {
    // A list ending in ";" yields an empty token, which would otherwise be matched against the
    // empty token of a text that ends in ";" too.
    if (token.isEmpty()) continue;
    const int found = IndexOfNoCase(tokens, token);
    if (add && found < 0) tokens.append(token);
    if (!add && found >= 0) tokens.removeAt(found);
  }
  return tokens.join(kExtensionSeparator);
}

// Compares the two lists regardless of order and case: "avi;MKV" equals "mkv;avi". Empty tokens
// count, so "avi" and "avi;" differ, with one token against two.
bool CDlgDiskFolder::ExtensionsDiffer(const QStringList& before, const QString& text) {
  QStringList after = text.split(kExtensionSeparator);
  if (after.size() != before.size()) return true;
  for (const QString& token : before) {
    const int found = IndexOfNoCase(after, token);
    if (found < 0) return true;
    // Each match is used up, so duplicates must pair one for one: "avi;avi" differs from "avi;mkv"
    // although the sizes agree.
    after.removeAt(found);
  }
  return !after.isEmpty();
}

void CDlgDiskFolder::OnMediaBox(QCheckBox* box, const char* list) {
  // The box already has its new state when clicked arrives, so ticking adds the list and unticking
  // removes it.
  m_extensionsEdit->setText(ToggleExtensions(m_extensionsEdit->text(), QString::fromLatin1(list), box->isChecked()));
}

void CDlgDiskFolder::OnAutoUpdate() {
  const bool on = m_autoUpdate->isChecked();
  m_unit->setEnabled(on);
  // Real time needs no interval, so the number is off for that unit even while automatic update is
  // on. ReadSchedule relies on this state.
  m_frequency->setEnabled(on && m_unit->currentIndex() != kRealTimeIndex);
}

void CDlgDiskFolder::OnUnitChanged() {
  m_frequency->setEnabled(m_autoUpdate->isChecked() && m_unit->currentIndex() != kRealTimeIndex);
}

// Returns nothing, so accept can show the message and leave in one statement, with the dialog
// still open.
void CDlgDiskFolder::Refuse(int message, const QString& content) {
  ThePrompt().Ask(CPromptRequest::Error(this, CMsg(message), content, true));
}

// Keeps the field's text in m_folders for accept to store. Empty pieces are skipped, so "/a||/b"
// checks two folders, while an empty field or a lone "|" is refused for having none.
bool CDlgDiskFolder::CheckFolders() {
  m_folders = m_folder->text();
  bool any = false;
  for (const QString& piece : m_folders.split(kFolderSeparator, Qt::SkipEmptyParts)) {
    any = true;
    // One missing folder refuses the whole list. The UNC form serves only this test; m_folders
    // keeps the text as entered.
    if (!QFileInfo::exists(UncPath(piece))) {
      Refuse(384, m_folders);
      return false;
    }
  }
  if (!any) Refuse(384, m_folders);
  return any;
}

bool CDlgDiskFolder::ReadSchedule(int32_t& type, int32_t& frequency) {
  // Both stay 0 when automatic update is off, and that counts as a valid schedule.
  type = frequency = 0;
  if (!m_autoUpdate->isChecked()) return true;
  if (m_unit->currentIndex() < 0) {
    Refuse(386);
    return false;
  }
  const int number = m_frequency->text().toInt();  // not a number: 0
  // The field is disabled for real time, so its missing number is not refused there.
  if (m_frequency->isEnabled() && number < 1) {
    Refuse(388);
    return false;
  }
  // Hours with 6 gives type 2 and frequency 6. Real time stores -1 in place of a number.
  type = m_unit->currentIndex() + 1;
  frequency = type == kRealTime ? -1 : number;
  return true;
}

void CDlgDiskFolder::accept() {
  QString title = m_title->text();
  if (title.isEmpty()) return Refuse(291);
  // A title source set in m_titles takes precedence over the library's own.
  IFolderTitles& titles = m_titles ? *m_titles : CFolderTitles::Library();
  if (!CFolderTitles::CheckTitle(this, titles, m_isNew, m_record.ParentID, m_startTitle, title)) return;
  m_title->setText(title);
  int32_t updateType = 0, updateFrequency = 0;
  // The schedule is read only once the folders pass, so the user sees one refusal at a time.
  if (!CheckFolders() || !ReadSchedule(updateType, updateFrequency)) return;
  // Every refusal comes before the record changes: Cancel after one leaves it as it was.
  m_extensions = m_extensionsEdit->text();
  if (m_extensions.isEmpty()) return Refuse(412);
  m_record.Type = vxm::kTypeDiskFolder;
  m_record.Subtype = kDiskFolderSubtype;
  m_record.Title = m_record.SortTitle = title.toStdString();
  m_record.Description = m_description->text().toStdString();
  m_record.Parental = m_rating->currentIndex();
  m_record.ProcessSubfolders = m_subfolders->isChecked();
  m_record.Path = m_folders.toStdString();
  m_record.UpdateType = updateType;
  m_record.UpdateFrequency = updateFrequency;
  m_changed = title != m_startTitle || m_description->text() != m_startDescription;
  // A folder added with "+" is stored and walked by the caller.
  if (!m_isNew && m_folders != m_startFolders) m_changed = m_pathChanged = true;
  // The chained assignments raise the general flag together with the specific one, so m_changed is
  // set whenever a narrower flag is.
  if (m_record.Parental != m_startParental) m_changed = m_parentalChanged = true;
  // If only the order or case of the extensions differs, no flag is set and an existing item keeps
  // its stored text.
  if (ExtensionsDiffer(m_startExtensions, m_extensions)) m_changed = m_extensionsChanged = true;
  // A new folder always takes the field: the list it is added with is the one shown.
  if (m_extensionsChanged || m_isNew) m_record.FileExtensions = m_extensions.toStdString();
  if (m_record.UpdateType != m_startUpdateType || m_record.UpdateFrequency != m_startUpdateFrequency)
    m_changed = true;
  // Store is called even when m_changed is already set, because the picture has to be stored
  // whatever else was edited.
  if (CFolderPicture::Store(*m_picture, m_startHash, m_record)) m_changed = true;
  m_configureProcessing = m_configure->isChecked();
  QDialog::accept();
}
