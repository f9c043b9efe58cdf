#pragma once
// What the main frame needs of the views it holds in its panes and its centre,
// and the factory that makes them. Each view enters itself into its pointer of
// the application object when it is made (CVexmiraMediaApp::TreeView ...); the
// frame reaches it there, as these interfaces, and routes commands to it.
// GUI thread only.
#include <cstdint>

#include "manager/shell/CommandTarget.h"

class CDBItemFolder;
struct CLibraryWorkers;
class QLineEdit;
class QString;
class QWidget;

// The "My Folders" pane.
class IFolderTreeView : public ICommandTarget {
public:
  // The first fill from the library; false when it failed.
  virtual bool InitialPopulate() = 0;
  // The application's worker threads, once they run (start-up).
  virtual void SetWorkers(const CLibraryWorkers& workers) = 0;
  // Shows the selected folder in the item list.
  virtual void OnRefreshView() = 0;
  // The child folders and files of the selected folder; false when nothing
  // with a folder record is selected.
  virtual bool GetSelectedFolderCounts(int64_t& folders, int64_t& files) const = 0;
  // The ID of the selected folder; 0 without a selection.
  virtual int64_t SelectedFolderId() const = 0;
  // A folder stored meanwhile under a folder the tree shows gets its entry
  // (nothing when it has one or its parent is not shown).
  virtual void ShowStoredFolder(int64_t folderId) = 0;
  // The entry of the folder, when the tree has one, shows `title`.
  virtual void UpdateFolderTitle(int64_t folderId, const QString& title) = 0;
  // The generated parental folders of `level` shown show `title`.
  virtual void SetParentalFolderTitles(int level, const QString& title) = 0;
};

// The item list in the centre of the window.
class IItemView : public ICommandTarget {
public:
  // The frame's quick filter becomes the list's filter box.
  virtual void AttachQuickFilter(QLineEdit* edit) = 0;
  // The application's worker threads, once they run (start-up).
  virtual void SetWorkers(const CLibraryWorkers& workers) = 0;
  // Shows the tree's selected folder again.
  virtual void PopulateView() = 0;
  // Shows the children of `folder` (the caller's); null: as PopulateView().
  virtual void PopulateView(const CDBItemFolder* folder) = 0;
};

// The "Devices" pane.
class IDevicesView : public ICommandTarget {
public:
  virtual void PopulateView() = 0;
};

// The "Status" pane.
class IStatusView {
public:
  virtual ~IStatusView() = default;
  // The section captions again (after a language change).
  virtual void UpdateCaptions() = 0;
  // Reads the figures again at once (the server's state changed).
  virtual void RefreshStatus() = 0;
};

// The renderer list of the "Remote Player" pane.
class IRendererView : public ICommandTarget {
public:
  virtual bool LoopPlayback() const = 0;
  virtual void SetLoopPlayback(bool loop) = 0;
};

// The renderer playlist of the "Remote Player" pane.
class IPlaylistView : public ICommandTarget {
public:
  // The column widths go back to their defaults (Reset Columns).
  virtual void SetDefaultColumnWidths() = 0;
};

// Makes the frame's views; each new widget is the caller's child.
class IFrameViewFactory {
public:
  virtual ~IFrameViewFactory() = default;
  virtual QWidget* CreateTreeView(QWidget* parent) = 0;
  virtual QWidget* CreateItemView(QWidget* parent) = 0;
  virtual QWidget* CreateStatusView(QWidget* parent) = 0;
  virtual QWidget* CreateDevicesView(QWidget* parent) = 0;
  // The remote player: the renderer list above the playlist.
  virtual QWidget* CreatePlayerFrame(QWidget* parent) = 0;
};
