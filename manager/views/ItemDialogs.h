#pragma once
// The editing dialogs the item list opens, behind one seam so the list works
// (and is tested) without them: the file properties (by file kind) and the
// folder dialogs (by folder kind). Each edits the caller's item in place and
// reports what changed. GUI thread.
#include <cstdint>

#include <QString>

class CDBItemFile;
class CDBItemFolder;
class QWidget;

struct CItemDialogResult {
  bool accepted = false;           // OK
  bool changed = false;
  bool parentalChanged = false;
  bool extensionsChanged = false;  // a disk folder's extensions
  bool pathChanged = false;        // a disk folder's folders on disk
  bool codePageChanged = false;    // an external playlist's code page
  bool reloadList = false;         // the file properties ask for a refill
  bool checkGeneratedFolders = false;
};

class IItemDialogs {
public:
  virtual ~IItemDialogs() = default;
  virtual CItemDialogResult EditFile(CDBItemFile& file, QWidget* parent) = 0;
  virtual CItemDialogResult EditFolder(CDBItemFolder& folder, QWidget* parent) = 0;
  // The edit dialog on `text`; true after OK with `text` changed in place.
  virtual bool EditText(QString& text, QWidget* parent) = 0;
  // A folder browser (file-system folders only) opened at `folder`; true
  // after OK with `folder` the chosen one.
  virtual bool ChooseFolder(QString& folder, QWidget* parent) = 0;
};


// The criteria thread's queue: a file to be filed into dynamic folders again.
class ICriteriaQueue {
public:
  virtual ~ICriteriaQueue() = default;
  virtual void AddItem(int64_t id, int kind) = 0;
};
