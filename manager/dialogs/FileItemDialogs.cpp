#include "manager/dialogs/FileItemDialogs.h"

#include "core/library/DBItemFile.h"
#include "manager/dialogs/DlgFile.h"
#include "manager/views/ItemTreeLink.h"

namespace {

constexpr int kOnlineUrl = 50;
constexpr int kVideoStream = 60;

}  // namespace

CFileItemDialogs::CFileItemDialogs(IItemTreeLink* tree) : m_tree(tree) {
  if (!m_tree) {
    m_ownTree = std::make_unique<CFrameTreeLink>();
    m_tree = m_ownTree.get();
  }
}

CFileItemDialogs::~CFileItemDialogs() = default;

CItemDialogResult CFileItemDialogs::EditFile(CDBItemFile& file, QWidget* parent) {
  CItemDialogResult result;
  if (file.Type == kOnlineUrl || file.Type == kVideoStream) return result;
  CDlgFile dialog(&file, m_view, parent, m_tree);
  result.accepted = dialog.exec() == QDialog::Accepted;
  result.reloadList = dialog.ReloadList();
  result.checkGeneratedFolders = dialog.CheckGeneratedFolders();
  result.changed = result.reloadList;
  return result;
}

CItemDialogResult CFileItemDialogs::EditFolder(CDBItemFolder& folder, QWidget* parent) {
  return m_folders.EditFolder(folder, parent);
}

bool CFileItemDialogs::EditText(QString& text, QWidget* parent) { return m_folders.EditText(text, parent); }
bool CFileItemDialogs::ChooseFolder(QString& folder, QWidget* parent) { return m_folders.ChooseFolder(folder, parent); }
