/*
 * Runs the properties dialog of one library file: it shows the thumbnail and the page sheet, steps
 * through the list and runs commands on the file on disk. LoadFile pushes the current item into
 * the picture and the sheet and takes a picture baseline, which SaveFile later compares to decide
 * whether the thumbnail must be written. OK and stepping both go through SaveFile, and stepping
 * then swaps the item and calls LoadFile again. The item is a borrowed pointer that is edited in
 * place, so it must outlive the dialog's use of it.
 */
#include "manager/dialogs/DlgFile.h"

#include <sqlite3.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "core/db/DB.h"
#include "core/library/DBItemFile.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DialogHeading.h"
#include "manager/dialogs/DlgEdit.h"
#include "manager/dialogs/DlgFilePPGeneral.h"
#include "manager/dialogs/DlgFilePS.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WindowHelpers.h"
#include "manager/views/DiskFileJobs.h"
#include "manager/views/ItemDesktop.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ItemTreeLink.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

constexpr int kDefaultPicture = 134;
constexpr int kPictureOrigin = 1;
constexpr int kAskSave = 711;
constexpr int kSaveLink = 712;
constexpr int kDiscardLink = 713;
constexpr int kCancelText = 335;
constexpr int kMoveHow = 783;
constexpr int kMovePathOnly = 784;
constexpr int kMoveOnDisk = 785;

// Gives null both when there is no library and when it is not open, so callers need a single null
// test.
CDB* MainDB() {
  CDB* db = CDB::GetDB(false);
  return db && db->IsOpen() ? db : nullptr;
}

// Builds a question with two links and Cancel. A message number of 0 leaves that text out, as
// OnStep does for the content and the move command for the instruction. `first` gets the id
// kFirstLinkId and `second` gets kFirstLinkId + 1, and callers tell the answers apart by these
// ids.
CPromptRequest Links(QWidget* parent, int instruction, int content, int first, int second) {
  CPromptRequest ask;
  ask.parent = parent;
  if (instruction) ask.mainInstruction = CMsg(instruction);
  if (content) ask.content = CMsg(content);
  ask.mainIcon = vxm::prompt::kIconQuestion;
  ask.links = {{vxm::prompt::kFirstLinkId, CMsg(first)},
               {vxm::prompt::kFirstLinkId + 1, CMsg(second)},
               {vxm::prompt::kIdCancel, CMsg(kCancelText)}};
  ask.allowCancel = true;
  return ask;
}

}  // namespace

CDlgFile::CDlgFile(CDBItemFile* file, CVexmiraMediaView* view, QWidget* parent, IItemTreeLink* tree,
                   IItemDesktop* desktop)
    : CMyXTResizeDialog(parent),
      m_file(file),
      m_view(view),
      m_tree(tree),
      m_desktop(desktop),
      m_heading(new CDialogHeading(this, 398, 399)),
      m_sheet(new CDlgFilePS(this)),
      m_previous(new QPushButton(QStringLiteral("<"), this)),
      m_next(new QPushButton(QStringLiteral(">"), this)),
      m_actions(new QToolButton(this)) {
  setObjectName(QStringLiteral("DlgFile"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  Picture()->SetReadOnly(false);
  m_previous->setObjectName(QStringLiteral("previous"));
  m_next->setObjectName(QStringLiteral("next"));
  // Push buttons in a dialog are auto-default, so without this the Enter key could step to another
  // file.
  m_previous->setAutoDefault(false);
  m_next->setAutoDefault(false);
  m_previous->setMaximumWidth(36);
  m_next->setMaximumWidth(36);
  m_actions->setObjectName(QStringLiteral("actions"));
  m_actions->setText(CMsg(45533));
  m_actions->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(m_actions);
  const struct {
    int command;
    int text;
  } actions[] = {{kOpenFolder, 45534}, {kMoveTo, 45535}, {kCopyTo, 45536}, {kRenameOnDisk, 45537}};
  for (const auto& action : actions) {
    // The lambda outlives the local `actions` table, so it captures a copy of the number and not
    // the loop reference.
    const int command = action.command;
    menu->addAction(CMsg(action.text), this, [this, command] { OnAction(command); })->setData(command);
  }
  m_actions->setMenu(menu);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  connect(m_previous, &QPushButton::clicked, this, [this] { OnStep(false); });
  connect(m_next, &QPushButton::clicked, this, [this] { OnStep(true); });
  ChooseFolder = [this](const QString& start) { return QFileDialog::getExistingDirectory(this, QString(), start); };
  // `name` is written only after the dialog was accepted; on Cancel the caller's text stays as it
  // was.
  EditName = [this](QString& name) {
    CDlgEdit dialog(this, name);
    if (dialog.exec() != QDialog::Accepted) return false;
    name = dialog.Text();
    return true;
  };

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_previous);
  bottom->addWidget(m_next);
  bottom->addWidget(m_actions);
  bottom->addStretch(1);
  bottom->addWidget(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_heading);
  layout->addWidget(m_sheet, 1);
  layout->addLayout(bottom);
  resize(560, 600);
  // The owner is set before LoadFile reloads the pages, because the online page calls SaveFile
  // through it.
  m_sheet->SetOwner(this);
  LoadFile();
}

CDlgFile::~CDlgFile() = default;

CAlphaPic* CDlgFile::Picture() const { return m_heading->Picture(); }

void CDlgFile::LoadFile() {
  if (!m_file) return;
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  CDB* db = MainDB();
  // The stored thumbnail is shown only if the item has an ID, the library is open and the read
  // gives bytes. A failure at any of these steps ends in the default picture.
  if (m_file->ThumbnailID > 0 && db && db->GetThumbnailImage(m_file->ThumbnailID, data, size) && data && size > 0)
    Picture()->SetPicture(QByteArray(reinterpret_cast<const char*>(data.get()), static_cast<qsizetype>(size)));
  else
    Picture()->SetPicture(kDefaultPicture, 48);
  Picture()->update();
  // Must follow SetPicture: PictureChanged compares with this baseline, and an older one would
  // make a freshly loaded picture look edited.
  RememberPicture();
  m_previous->setEnabled(m_view && m_view->GetPreviousFileItem(m_file->ID));
  m_next->setEnabled(m_view && m_view->GetNextFileItem(m_file->ID));
  // The sheet gets the item first, since the pages read it from the sheet when they load.
  m_sheet->SetFile(m_file, Picture());
  m_sheet->ReloadPages(true);
}

void CDlgFile::RememberPicture() {
  m_pictureHash = Picture()->Hash();
  m_pictureDefault = Picture()->IsDefaultPicture();
}

// The hash and the default flag are both compared with the baseline, and a picture that is now the
// default one does not count as a change.
bool CDlgFile::PictureChanged() const {
  const bool differs = Picture()->Hash() != m_pictureHash || Picture()->IsDefaultPicture() != m_pictureDefault;
  return differs && !Picture()->IsDefaultPicture();
}

// Deletes the old thumbnail, adds the new one and links it to the item; without bytes the ID
// becomes 0. SaveFile opens its transaction before calling this, so that these steps are stored
// together.
void CDlgFile::StorePicture() {
  CDB* db = MainDB();
  if (!db) return;
  if (m_file->ThumbnailID > 0) db->DeleteThumbnail(m_file->ThumbnailID);
  const QByteArray& bytes = Picture()->Bytes();
  m_file->ThumbnailID =
      Picture()->Hash() == 0 || bytes.isEmpty()
          ? 0
          : db->AddThumbnail(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<uint32_t>(bytes.size()),
                             kPictureOrigin);
  db->SetItemThumbnail(m_file->ID, m_file->Type, m_file->ThumbnailID);
}

bool CDlgFile::SaveFile() {
  if (!m_file) return true;
  const bool modified = m_sheet->IsModified();
  const bool picture = PictureChanged();
  if (!modified && !picture) {
    m_sheet->ReloadPages(true);
    return true;
  }
  if (modified) {
    // Set before the name check, so both flags stay true even if the save is refused just below.
    m_reloadList = m_checkGeneratedFolders = true;
    if (!m_sheet->General()->CheckNames()) return false;
  }
  // SQLite's autocommit is on only while no transaction is open. If one is already open, `own` is
  // false, and this save joins it and leaves ending it to whoever began it.
  CDB* db = MainDB();
  // One transaction for everything this file's save writes; no prompt waits inside it.
  const bool own = db && sqlite3_get_autocommit(db->Handle()) && db->BeginTransaction();
  if (modified) {
    if (!m_sheet->General()->Save()) {
      // The General page writes nothing when it refuses, so the transaction ends with no change
      // from this save.
      if (own) db->EndTransaction();
      return false;
    }
    int choice = 0;
    if (m_sheet->BurnChoiceChanged(choice) && db) db->SetFileSubtitle(m_file->ID, choice);
  }
  if (picture) StorePicture();
  // The item is stored last, when Save has filled in its fields and StorePicture its thumbnail ID.
  // With a view the list stores it, otherwise it goes straight to the library.
  if (m_view)
    m_view->SaveFileItem(*m_file);
  else if (db)
    db->UpdateFile(*m_file);
  if (own) db->EndTransaction();
  // The saved picture becomes the new baseline; otherwise the next save would delete and add the
  // same thumbnail again.
  RememberPicture();
  m_sheet->ReloadPages(true);
  return true;
}

// A refused save keeps the dialog open, so the user can correct the names.
void CDlgFile::accept() {
  if (SaveFile()) CMyXTResizeDialog::accept();
}

void CDlgFile::OnStep(bool next) {
  if (!m_file || !m_view) return;
  if (m_sheet->IsModified()) {
    const int answer = ThePrompt().Ask(Links(this, kAskSave, 0, kSaveLink, kDiscardLink));
    // The first link saves, the second goes on without saving, and any other answer stays on this
    // file, as does a refused save.
    if (answer == vxm::prompt::kFirstLinkId) {
      if (!SaveFile()) return;
    } else if (answer != vxm::prompt::kFirstLinkId + 1) {
      return;
    }
  }
  CDBItemFile* neighbour = next ? m_view->GetNextFileItem(m_file->ID) : m_view->GetPreviousFileItem(m_file->ID);
  if (!neighbour) return;
  m_file = neighbour;
  LoadFile();
  // The list selection follows the dialog. A negative row means there is nothing to select, and
  // the scroll comes after SelectRow because it uses the index that is current by then.
  const int row = m_view->FindFileRow(m_file->ID);
  if (row >= 0) {
    m_view->SelectRow(row);
    if (m_view->Report()) m_view->Report()->scrollTo(m_view->Report()->currentIndex());
  }
}

void CDlgFile::OnAction(int command) {
  if (!m_file) return;
  const QString section = QStringLiteral("Settings");
  switch (command) {
    case kOpenFolder: {
      // The local desktop serves only when none was given to the constructor.
      CQtDesktop desktop;
      (m_desktop ? m_desktop : &desktop)->ShowContainingFolder(QString::fromStdString(m_file->Path));
      break;
    }
    case kMoveTo: {
      const int answer = ThePrompt().Ask(Links(parentWidget(), 0, kMoveHow, kMovePathOnly, kMoveOnDisk));
      if (answer != vxm::prompt::kFirstLinkId && answer != vxm::prompt::kFirstLinkId + 1) return;
      const QString folder = ChooseFolder(CProfile::GetString(section, QStringLiteral("lastMoveFolder"), QString()));
      if (folder.isEmpty()) return;
      CProfile::WriteString(section, QStringLiteral("lastMoveFolder"), folder);
      std::vector<CDiskFileJob> jobs{{m_file->ID, m_file->Path, {}, 0}};
      // The fifth argument is true only for the second link, the move on disk; the first link
      // passes false and is the path-only way.
      CDiskFileJobs::Run(this, jobs, folder.toStdString(), true, answer == vxm::prompt::kFirstLinkId + 1,
                         m_tree ? m_tree->SelectedFolderId() : 0);
      // Run reports back through the job entry. After an error the item keeps its old path, so
      // later commands still point to the old place.
      if (jobs.front().error == 0) m_file->Path = jobs.front().target;
      break;
    }
    case kCopyTo: {
      const QString folder = ChooseFolder(CProfile::GetString(section, QStringLiteral("lastCopyFolder"), QString()));
      if (folder.isEmpty()) return;
      CProfile::WriteString(section, QStringLiteral("lastCopyFolder"), folder);
      // The item keeps its Path after a copy, since the original file stays where it is.
      std::vector<CDiskFileJob> jobs{{m_file->ID, m_file->Path, {}, 0}};
      CDiskFileJobs::Run(this, jobs, folder.toStdString(), false, true, 0);
      break;
    }
    case kRenameOnDisk: {
      // Only the last suffix is dropped: "a.b.mp3" is offered for editing as "a.b".
      QString name = QFileInfo(QString::fromStdString(m_file->Path)).completeBaseName();
      if (EditName(name)) CGUIFuncs::FileRename(*m_file, name, this);
      break;
    }
    default: break;
  }
}
