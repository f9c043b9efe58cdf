// The first-start flow: the built-in folders named in the language in use,
// the welcome dialog, then what its choices ask for: the options pages, the
// server, and each chosen folder as a disk folder of the library, walked at once.
#include <QDir>

#include "core/db/DB.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"
#include "core/library/MediaExtensions.h"
#include "core/scan/FolderUpdateSettings.h"
#include "manager/dialogs/DlgWelcome.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/FrameViews.h"
#include "manager/shell/LibraryCommands.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Msg.h"
#include "manager/shell/ServerProgram.h"
#include "manager/shell/VexmiraMediaApp.h"

namespace {

constexpr int kFolderWord = 626;
constexpr int32_t kDiskFolderSubtype = 4;

// The media root a folder of `type` goes under (subtypes 1 video, 2 photo, 3 music); 0 when none.
int64_t RootOf(CDB& db, int32_t type) {
  switch (type) {
    case vxm::kTypeVideo: return db.GetFolderIDBySubtype(1);
    case vxm::kTypePhoto: return db.GetFolderIDBySubtype(2);
    case vxm::kTypeMusic: return db.GetFolderIDBySubtype(3);
    default: return 0;
  }
}

// "<last part> Folder"; the root of the file system keeps its whole path.
QString TitleOf(const QString& path) {
  const QString name = QDir(path).dirName();
  if (name.isEmpty() || QDir(path).isRoot()) return path;
  return name + QLatin1Char(' ') + CMsg(kFolderWord).Text();
}

}  // namespace

void CMainFrame::OnMsgWelcomeDialog() {
  SetDefaultFolderTitles();
  CDlgWelcome dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  uint32_t pages = 0;
  if (dialog.ConfigureProcessingChosen()) pages |= CPSOptions::kAddFiles;
  if (dialog.ConfigureAdvancedChosen()) pages |= CPSOptions::kAdvanced;
  if (pages) ShowOptions(pages);
  // Read after the sheet, so that the folders are added as it was just set.
  const CDBUpdateFolderSettings settings = vxm::ReadFolderUpdateSettings(false);
  if (dialog.StartServerChosen()) m_server->Start();
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) return;
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  auto* tree = app ? dynamic_cast<IFolderTreeView*>(app->TreeView.data()) : nullptr;
  const std::string extensions = std::string(VideoExtensions) + ImageExtensions + AudioExtensions;
  for (const CPredefinedFolder& chosen : dialog.ChosenFolders()) {
    CDBItemFolder folder;
    folder.Type = vxm::kTypeDiskFolder;
    folder.Subtype = kDiskFolderSubtype;
    folder.ParentID = RootOf(*db, chosen.type);
    if (folder.ParentID <= 0) folder.ParentID = tree ? tree->SelectedFolderId() : 0;
    folder.Title = folder.SortTitle = TitleOf(chosen.path).toStdString();
    folder.Path = chosen.path.toStdString();
    folder.FileExtensions = extensions;
    const int64_t id = AddDiskFolder(folder, folder.Path, settings, m_library->Workers());
    if (id > 0 && tree) tree->ShowStoredFolder(id);
  }
  if (tree) tree->OnRefreshView();
}
