/*
 * Opens the dialogs behind the item list's commands and reports what came of them. EditFolder
 * picks the dialog by the folder's Type, lets it fill a fresh set of flags and turns these into
 * the result. The other two methods write to the caller's string only after the user confirmed.
 */
#include "manager/dialogs/ItemDialogs.h"

#include <QFileDialog>

#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"
#include "manager/dialogs/DlgEdit.h"

namespace {

constexpr int32_t kTreeSubtype = 7;
constexpr int32_t kGeneratedSubtype = 8;

}  // namespace

CItemDialogResult CItemDialogs::EditFolder(CDBItemFolder& folder, QWidget* parent) {
  CFolderEditFlags flags;
  QString path;
  bool accepted = false;
  switch (folder.Type) {
    case vxm::kTypeContainer: accepted = m_folders.Playlist(parent, folder, flags); break;
    case vxm::kTypeDynamicFolder:
      // Leaves before any dialog opens, with a default result, just as an unknown Type does.
      if (folder.Subtype == kGeneratedSubtype) return {};
      accepted = m_folders.DynamicPlaylist(
          parent, folder.Subtype == kTreeSubtype ? EDynamicKind::kHierarchicalTree : EDynamicKind::kFileList, folder,
          flags);
      break;
    case vxm::kTypeDiskFolder: accepted = m_folders.DiskFolderProperties(parent, folder, flags); break;
    // What the dialog puts in `path` is not read here; the caller learns of a new path through
    // pathChanged alone.
    case vxm::kTypePlaylist: accepted = m_folders.ExternalPlaylist(parent, folder, path, flags); break;
    default: return {};
  }
  CItemDialogResult result;
  result.accepted = accepted;
  // Each flag is joined with `accepted`, so one that a dialog set before it was cancelled does not
  // reach the caller.
  result.changed = accepted && flags.changed;
  result.parentalChanged = accepted && flags.parentalChanged;
  result.extensionsChanged = accepted && flags.extensionsChanged;
  result.pathChanged = accepted && flags.pathChanged;
  result.codePageChanged = accepted && flags.codePageChanged;
  return result;
}

bool CItemDialogs::EditText(QString& text, QWidget* parent) {
  CDlgEdit dialog(parent, text);
  if (dialog.exec() != QDialog::Accepted) return false;
  text = dialog.Text();
  return true;
}

bool CItemDialogs::ChooseFolder(QString& folder, QWidget* parent) {
  // Starts in the present `folder`; Qt returns an empty string when the user cancels.
  const QString chosen = QFileDialog::getExistingDirectory(parent, QString(), folder, QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return false;
  folder = chosen;
  return true;
}
