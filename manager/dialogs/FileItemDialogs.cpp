/*
 * Chooses the dialog for an item by its Type, runs it modally and reports the outcome in a
 * CItemDialogResult. Online URLs and video streams go through EditStream(), which works on a
 * clone; other files go to CDlgFile with the caller's own record. Folder and text requests are
 * passed on to m_folders.
 */
#include "manager/dialogs/FileItemDialogs.h"

#include "core/library/DBItemFile.h"
#include "manager/dialogs/CaptureDevices.h"
#include "manager/dialogs/DlgFile.h"
#include "manager/dialogs/DlgOnlineURL.h"
#include "manager/dialogs/DlgVideoStream.h"
#include "manager/views/ItemTreeLink.h"

namespace {

constexpr int kOnlineUrl = 50;
constexpr int kVideoStream = 60;

}  // namespace

CFileItemDialogs::CFileItemDialogs(IItemTreeLink* tree) : m_tree(tree) {
  // Without a tree from the caller the object makes and owns one; m_tree is the pointer to use in
  // both cases.
  if (!m_tree) {
    m_ownTree = std::make_unique<CFrameTreeLink>();
    m_tree = m_ownTree.get();
  }
}

// Defined here because destroying m_ownTree needs the full IItemTreeLink type, which the header
// only declares.
CFileItemDialogs::~CFileItemDialogs() = default;

CItemDialogResult CFileItemDialogs::EditStream(CDBItemFile& file, QWidget* parent) {
  // The dialogs write their item before they may refuse the OK: they edit a copy.
  std::unique_ptr<CDBItemFile> copy = file.Clone();
  CItemDialogResult result;
  if (file.Type == kOnlineUrl) {
    CDlgOnlineURL dialog(*copy, parent);
    result.accepted = dialog.exec() == QDialog::Accepted;
    result.changed = dialog.Changed();
  } else {
    // Declared before the dialog so that it outlives it; the dialog may be given a reference to
    // it.
    CSystemCaptureDevices system;
    CDlgVideoStream dialog(*copy, m_capture ? *m_capture : system, parent);
    result.accepted = dialog.exec() == QDialog::Accepted;
    result.changed = dialog.Changed();
    result.parentalChanged = dialog.ParentalChanged();
  }
  // The change flags above are read even after Cancel, so they count only together with accepted.
  if (result.accepted) copy->CopyTo(file);
  return result;
}

CItemDialogResult CFileItemDialogs::EditFile(CDBItemFile& file, QWidget* parent) {
  if (file.Type == kOnlineUrl || file.Type == kVideoStream) return EditStream(file, parent);
  CItemDialogResult result;
  CDlgFile dialog(&file, m_view, parent, m_tree);
  result.accepted = dialog.exec() == QDialog::Accepted;
  result.reloadList = dialog.ReloadList();
  result.checkGeneratedFolders = dialog.CheckGeneratedFolders();
  // CDlgFile gives no separate change flag here, so a needed list reload also counts as a change.
  result.changed = result.reloadList;
  return result;
}

CItemDialogResult CFileItemDialogs::EditFolder(CDBItemFolder& folder, QWidget* parent) {
  return m_folders.EditFolder(folder, parent);
}

bool CFileItemDialogs::EditText(QString& text, QWidget* parent) { return m_folders.EditText(text, parent); }
bool CFileItemDialogs::ChooseFolder(QString& folder, QWidget* parent) { return m_folders.ChooseFolder(folder, parent); }
