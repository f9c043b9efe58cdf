#pragma once
// The item list's dialogs as the program has them: the file properties for
// library files (music, video, pictures), the online URL and video stream
// dialogs for those items (each on a copy, taken over on OK), the folder
// dialogs by folder kind and the edit dialog for names. The list is borrowed
// and must outlive this object. GUI thread.
#include <QObject>

#include <memory>

#include "manager/dialogs/ItemDialogs.h"
#include "manager/views/ItemDialogs.h"

class CVexmiraMediaView;
class ICaptureDevices;
class IItemTreeLink;

class CFileItemDialogs : public QObject, public IItemDialogs {
  Q_OBJECT
public:
  // `tree` (borrowed; null: the application's tree) names the folder a move takes the file out of.
  explicit CFileItemDialogs(IItemTreeLink* tree = nullptr);
  ~CFileItemDialogs() override;
  void SetView(CVexmiraMediaView* view) { m_view = view; }
  // The capture devices the video stream dialog offers (borrowed; null: this computer's).
  void SetCaptureDevices(ICaptureDevices* capture) { m_capture = capture; }

  CItemDialogResult EditFile(CDBItemFile& file, QWidget* parent) override;
  CItemDialogResult EditFolder(CDBItemFolder& folder, QWidget* parent) override;
  bool EditText(QString& text, QWidget* parent) override;
  bool ChooseFolder(QString& folder, QWidget* parent) override;

private:
  CItemDialogResult EditStream(CDBItemFile& file, QWidget* parent);

  CVexmiraMediaView* m_view = nullptr;
  ICaptureDevices* m_capture = nullptr;
  CItemDialogs m_folders;
  std::unique_ptr<IItemTreeLink> m_ownTree;
  IItemTreeLink* m_tree;
};
