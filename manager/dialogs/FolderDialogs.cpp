/*
 * Runs each folder tree dialog modally and returns true only when it was accepted. Most folder
 * dialogs edit a clone through OnCopy(), and RunEditor() reads their change flags while the dialog
 * still exists. The update settings, add-file and online URL dialogs get the caller's objects
 * directly, and the predefined playlist dialog only returns a choice.
 */
#include "manager/dialogs/FolderDialogs.h"

#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "manager/dialogs/DlgAddFile.h"
#include "manager/dialogs/DlgDiskFolder.h"
#include "manager/dialogs/DlgDynamicList.h"
#include "manager/dialogs/DlgDynamicTree.h"
#include "manager/dialogs/DlgExternalPlaylist.h"
#include "manager/dialogs/DlgOnlineURL.h"
#include "manager/dialogs/DlgPlaylist.h"
#include "manager/dialogs/DlgPredefinedPlaylist.h"
#include "manager/dialogs/DlgUpdateFolder.h"

namespace {

// The dialog edits a copy, which OK takes over: a refused OK followed by
// Cancel leaves the caller's record as it was.
template <typename Run>
bool OnCopy(CDBItemFolder& folder, Run run) {
  // run gets the clone and returns whether to keep it. On false the clone is dropped and folder is
  // untouched; on true it is copied back after run has returned, so code inside run still sees the
  // old values in folder.
  const std::unique_ptr<CDBItemFolder> copy = folder.Clone();
  if (!run(*copy)) return false;
  copy->CopyTo(folder);
  return true;
}

// Runs the dialog and, after OK, copies its change flags.
template <typename Dialog>
bool RunEditor(Dialog& dialog, CFolderEditFlags& flags) {
  // After Cancel the flags keep whatever the caller had in them.
  if (dialog.exec() != QDialog::Accepted) return false;
  flags.changed = dialog.Changed();
  flags.parentalChanged = dialog.ParentalChanged();
  return true;
}

}  // namespace

bool CFolderDialogs::DiskFolder(QWidget* parent, CDBItemFolder& folder, CDiskFolderChoice& choice) {
  return OnCopy(folder, [&](CDBItemFolder& copy) {
    CDlgDiskFolder dialog(copy, parent);
    // An unset chooser must not be assigned, as it would replace the dialog's own picker with an
    // empty function.
    if (ChooseFolder) dialog.ChooseFolder = ChooseFolder;
    if (dialog.exec() != QDialog::Accepted) return false;
    // The results are copied out here because the dialog is destroyed when the lambda returns.
    // After Cancel, choice stays as it was.
    choice.folders = dialog.Folders();
    choice.extensions = dialog.Extensions();
    choice.configureProcessing = dialog.ConfigureProcessing();
    return true;
  });
}

// Uses the same dialog as DiskFolder() but returns change flags instead of the chosen folders, and
// does not pass on ChooseFolder.
bool CFolderDialogs::DiskFolderProperties(QWidget* parent, CDBItemFolder& folder, CFolderEditFlags& flags) {
  return OnCopy(folder, [&](CDBItemFolder& copy) {
    CDlgDiskFolder dialog(copy, parent);
    if (!RunEditor(dialog, flags)) return false;
    flags.extensionsChanged = dialog.ExtensionsChanged();
    flags.pathChanged = dialog.PathChanged();
    return true;
  });
}

// The folder is not used; the dialog works on settings itself, without a copy in between.
bool CFolderDialogs::UpdateFolderSettings(QWidget* parent, CDBItemFolder&, CDBUpdateFolderSettings& settings) {
  CDlgUpdateFolder dialog(settings, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool CFolderDialogs::Playlist(QWidget* parent, CDBItemFolder& folder, CFolderEditFlags& flags) {
  return OnCopy(folder, [&](CDBItemFolder& copy) {
    CDlgPlaylist dialog(copy, parent);
    return RunEditor(dialog, flags);
  });
}

bool CFolderDialogs::ExternalPlaylist(QWidget* parent, CDBItemFolder& folder, QString& path,
                                      CFolderEditFlags& flags) {
  return OnCopy(folder, [&](CDBItemFolder& copy) {
    CDlgExternalPlaylist dialog(copy, parent);
    if (ChoosePlaylist) dialog.ChooseFile = ChoosePlaylist;
    if (!RunEditor(dialog, flags)) return false;
    flags.codePageChanged = dialog.CodePageChanged();
    // Read from the clone, since folder receives the new path only after this lambda returns.
    path = QString::fromStdString(copy.Path);
    return true;
  });
}

bool CFolderDialogs::DynamicPlaylist(QWidget* parent, EDynamicKind kind, CDBItemFolder& folder,
                                     CFolderEditFlags& flags) {
  return OnCopy(folder, [&](CDBItemFolder& copy) {
    // Each branch needs its own dialog object because the two classes differ. Any kind other than
    // the hierarchical tree opens the list dialog.
    if (kind == EDynamicKind::kHierarchicalTree) {
      CDlgDynamicTree dialog(copy, parent);
      return RunEditor(dialog, flags);
    }
    CDlgDynamicList dialog(copy, parent);
    return RunEditor(dialog, flags);
  });
}

bool CFolderDialogs::PredefinedPlaylist(QWidget* parent, int64_t parentId, CPredefinedChoice& choice) {
  CDlgPredefinedPlaylist dialog(parent, parentId);
  // Kind 0 means nothing was picked, so even an accepted dialog then counts as cancelled and
  // choice is not written.
  if (dialog.exec() != QDialog::Accepted || dialog.Kind() == 0) return false;
  choice.kind = dialog.Kind();
  choice.title = dialog.Title();
  choice.description = dialog.Description();
  choice.queueCriteria = dialog.NeedsCriteria();
  return true;
}

// The dialog gets the caller's vector itself, so unlike the OnCopy() methods nothing here restores
// it after Cancel.
bool CFolderDialogs::AddFile(QWidget* parent, std::vector<std::unique_ptr<CDBItemFile>>& files) {
  CDlgAddFile dialog(files, parent);
  if (ChooseFile) dialog.ChooseFile = ChooseFile;
  return dialog.exec() == QDialog::Accepted;
}

// The dialog edits the caller's record directly; CFileItemDialogs::EditStream() gives the same
// dialog a clone instead.
bool CFolderDialogs::OnlineUrl(QWidget* parent, CDBItemFile& file) {
  CDlgOnlineURL dialog(file, parent);
  return dialog.exec() == QDialog::Accepted;
}
