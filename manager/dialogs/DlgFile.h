#pragma once
// "File Properties": one library file of the item list (music, video or
// picture) with its picture, the page sheet of its type, "<" and ">" to the
// previous and next file of the list without closing, and "Actions" for the
// file on disk (open its folder, move, copy, rename). Edits the list's item
// in place; OK stores a changed file in one transaction and writes nothing
// when nothing changed. GUI thread.
#include <cstdint>
#include <functional>

#include "manager/shell/MyXTResizeDialog.h"

class CAlphaPic;
class CDBItemFile;
class CDialogHeading;
class CDlgFilePS;
class CVexmiraMediaView;
class IItemDesktop;
class IItemTreeLink;
class QPushButton;
class QToolButton;

class CDlgFile : public CMyXTResizeDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 179;
  static constexpr int kHelpContext = 32;
  // Actions menu commands.
  static constexpr int kOpenFolder = 32895;
  static constexpr int kMoveTo = 32908;
  static constexpr int kCopyTo = 32910;
  static constexpr int kRenameOnDisk = 32934;

  // `file` is the row's item of `view` (may be null: no stepping, the item
  // is stored directly); `tree` and `desktop` may be null.
  CDlgFile(CDBItemFile* file, CVexmiraMediaView* view, QWidget* parent, IItemTreeLink* tree = nullptr,
           IItemDesktop* desktop = nullptr);
  ~CDlgFile() override;

  CDBItemFile* File() const { return m_file; }
  CDlgFilePS* Sheet() const { return m_sheet; }
  CAlphaPic* Picture() const;
  QPushButton* PreviousButton() const { return m_previous; }
  QPushButton* NextButton() const { return m_next; }
  QToolButton* ActionsButton() const { return m_actions; }

  // Shows the current file (picture, step buttons, pages).
  void LoadFile();
  // Writes the sheet's changes and a changed picture; false when a page refused.
  bool SaveFile();
  // "<" (false) and ">" (true): asks about unsaved changes, then shows the neighbour.
  void OnStep(bool next);
  void OnAction(int command);

  // Set when a save of a changed sheet was tried (kept after a later Cancel).
  bool ReloadList() const { return m_reloadList; }
  bool CheckGeneratedFolders() const { return m_checkGeneratedFolders; }

  // Seams for tests: the folder chooser (start folder; empty for Cancel) and
  // the new name for a rename (false for Cancel).
  std::function<QString(const QString& start)> ChooseFolder;
  std::function<bool(QString& name)> EditName;

  void accept() override;

private:
  void RememberPicture();
  bool PictureChanged() const;
  void StorePicture();

  CDBItemFile* m_file;
  CVexmiraMediaView* m_view;
  IItemTreeLink* m_tree;
  IItemDesktop* m_desktop;
  CDialogHeading* m_heading;
  CDlgFilePS* m_sheet;
  QPushButton* m_previous;
  QPushButton* m_next;
  QToolButton* m_actions;
  uint64_t m_pictureHash = 0;
  bool m_pictureDefault = true;
  bool m_reloadList = false;
  bool m_checkGeneratedFolders = false;
};
