#pragma once
// The item list's dialogs as the program has them: the file properties for
// library files (music, video, pictures), the folder dialogs by folder kind
// and the edit dialog for names. The list is borrowed and
// must outlive this object. GUI thread.
#include <QObject>

#include <memory>

#include "manager/dialogs/ItemDialogs.h"
#include "manager/views/ItemDialogs.h"

class CVexmiraMediaView;
class IItemTreeLink;

class CFileItemDialogs : public QObject, public IItemDialogs {
  Q_OBJECT
public:
  // `tree` (borrowed; null: the application's tree) names the folder a move takes the file out of.
  explicit CFileItemDialogs(IItemTreeLink* tree = nullptr);
  ~CFileItemDialogs() override;
  void SetView(CVexmiraMediaView* view) { m_view = view; }

  CItemDialogResult EditFile(CDBItemFile& file, QWidget* parent) override;
  CItemDialogResult EditFolder(CDBItemFolder& folder, QWidget* parent) override;
  bool EditText(QString& text, QWidget* parent) override;
  bool ChooseFolder(QString& folder, QWidget* parent) override;

private:
  CVexmiraMediaView* m_view = nullptr;
  CItemDialogs m_folders;
  std::unique_ptr<IItemTreeLink> m_ownTree;
  IItemTreeLink* m_tree;
};
