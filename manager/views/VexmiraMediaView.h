#pragma once
// The item list in the centre of the main window: the child folders, then
// the files, of the folder selected in the folder tree, one report row each
// over 20 columns (picture, title, media information, duration, size, artist,
// album, creator, album artist, genre, ranking, parental rating, play count,
// date played, year, month, track, path, dates created and modified). Rows
// are merged ranges with markup captions; the header sorts (click or its
// menu) and sizes the columns (widths kept in "Settings_MainView"); the quick
// filter filters the rows; "Show Descriptions" shows each row's description
// under it. Enters itself into the application object. GUI thread.
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "manager/shell/FrameViews.h"
#include "manager/views/ItemMarkup.h"

class CDBItemFile;
class CDBItemFolder;
class CDevices;
class CFileRecord;
class CFolderRecord;
class CItemReport;
class CFileItemDialogs;
class CReportDelegate;
class CReportModel;
class CReportRecord;
class CReportSortProxy;
class CThreadProcessFiles;
class CThreadWatchFolders;
class CThumbnailCache;
class ICriteriaQueue;
class IItemDesktop;
class IItemDialogs;
class IItemProcessDialogs;
class IItemTreeLink;
class QLineEdit;
class QTimer;

struct CItemDialogResult;
struct CItemSelection;

class CVexmiraMediaView : public QWidget, public IItemView {
  Q_OBJECT
public:
  static constexpr int kColumns = 20;
  static constexpr int kMaxStoredWidth = 1024;
  static constexpr int kRandomModulus = 100343;

  // `tree`, `dialogs`, `criteria`, `desktop` are borrowed; null: the
  // application's tree, the real dialogs, the criteria thread SetWorkers
  // hands in (none before), the desktop's handlers.
  explicit CVexmiraMediaView(QWidget* parent = nullptr, IItemTreeLink* tree = nullptr, IItemDialogs* dialogs = nullptr,
                             ICriteriaQueue* criteria = nullptr, IItemDesktop* desktop = nullptr);
  ~CVexmiraMediaView() override;

  // IItemView
  void AttachQuickFilter(QLineEdit* edit) override;
  // The file queue and folder watcher of `workers` take the reloads and wake-ups;
  // the built-in criteria queue hands its files to their criteria thread from now on.
  void SetWorkers(const CLibraryWorkers& workers) override;
  void PopulateView() override;
  // ICommandTarget
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CCommandState& state) override;

  // Fills the list with the folder's children; null asks the tree for its
  // selected folder (as PopulateView()). Logs the time it took.
  void PopulateView(const CDBItemFolder* folder) override;
  void SetDefaultColumnWidths();
  void LoadColumnWidths();
  void SaveColumnWidths() const;
  void UpdateColumnCaptions();
  const std::array<int, kColumns>& ColumnWidths() const { return m_widths; }

  // The file information and conversion dialogs and the device definitions
  // they use (tests); null: the manager's dialogs, the application's definitions.
  void SetProcessing(IItemProcessDialogs* dialogs, CDevices* devices);

  // Display rows of a file (folder) ID; -1 when it is not listed.
  int FindFileRow(int64_t fileId) const;
  int FindFolderRow(int64_t folderId) const;
  // The file of the row just before (after) the file's row; null at the
  // ends or when that row is a folder. Owned by the row until the next fill.
  CDBItemFile* GetPreviousFileItem(int64_t fileId) const;
  CDBItemFile* GetNextFileItem(int64_t fileId) const;
  // Stores an edited file (the one its row holds) and rebuilds that row's captions.
  void SaveFileItem(CDBItemFile& file);

  // The header menu's choices.
  enum class ESort { kAscending, kDescending, kNone };
  void SortBy(int column, ESort sort);
  // The header's menu at `point` (header coordinates): Sort Ascending, Sort
  // Descending (of the column there) and No Sort.
  void OnHeaderRightClick(const QPoint& point);
  void SetShowDescriptions(bool show);
  bool ShowDescriptions() const { return m_showDescriptions; }

  // The IDs of the rows of the last drag and its source folder.
  const std::vector<int64_t>& DraggedFileIds() const { return m_dragFiles; }
  const std::vector<int64_t>& DraggedFolderIds() const { return m_dragFolders; }
  int64_t DragSourceFolder() const { return m_dragSource; }
  bool OnBeginDrag(const std::vector<const CReportRecord*>& records);
  void OnEndDrag(Qt::DropAction action);

  // A double click on display row `row`; a right click at `point` (the
  // report's viewport) shows the rows' context menu of the main frame.
  void OnReportDblClick(int row);
  void OnReportRClick(const QPoint& point);
  // True while a bulk command runs on its worker.
  bool IsBusy() const { return m_busy; }
  // Waits (bounded) until the bulk command ended; tests.
  bool WaitIdle(int milliseconds);

  CItemReport* Report() const { return m_report; }
  // The dialogs the list's commands open.
  IItemDialogs& Dialogs() const { return *m_dialogs; }
  CReportModel* Model() const { return m_model; }
  CReportSortProxy* Proxy() const { return m_proxy; }
  CThumbnailCache* Pictures() const { return m_pictures; }
  // The record shown in display row `row`; null outside the list.
  CReportRecord* RowRecord(int row) const;
  CFileRecord* FileRow(int row) const;
  CFolderRecord* FolderRow(int row) const;
  int RowCount() const;
  // Makes `row` the only selected and current row.
  void SelectRow(int row);
  // Whether the list shows at least one file row.
  bool HasFileRows() const;
  // Every file row, in display order, at the end of the queues of the
  // renderers selected in the renderer list.
  void AddAllFilesToDeviceQueue();
  // The transcode-files dialog on `fileIds` (the folder tree's Transcode);
  // on OK its files are queued for the chosen device.
  void TranscodeFileIds(std::vector<int64_t> fileIds);

Q_SIGNALS:
  void Populated(int items);
  void BulkFinished();

private:
  void CreateColumns();
  void ApplyWidths();
  void OnSectionResized(int column, int oldWidth, int newWidth);
  void OnHeaderClicked(int column);
  void RestoreSelection(int64_t folderId, int64_t fileId);
  CItemSelection Selection() const;

  // Commands (VexmiraMediaViewCommands.cpp).
  void OnActionsProperties();
  void OnActionsDelete();
  void OnActionsRanking(int value);
  void OnActionsMpaaRating(int level);
  void OnActionsResetPlayCount();
public:
  // The recursive-rating question: true for "apply recursively".
  bool AskApplyParentalRecursively();
  // Gives every folder and file below the folder the level, then refills.
  void ApplyParentalRecursively(int64_t folderId, int level);

private:
  void RunBulk(std::function<void()> work, std::function<void()> done, bool refill = true);
  // The file commands (VexmiraMediaViewFileCommands.cpp).
  bool OnFileCommand(int id);
  bool OnUpdateFileCommand(int id, const CItemSelection& selection, CCommandState& state) const;
  void OnSubtitlesBurnedIn(bool enable);
  void OnActionsClearTranscodingQueue();
  void OnReloadOnline(bool thumbnail);
  void OnActionsRenameOnDisk();
  std::vector<CFileRecord*> SelectedFiles() const;
  // Copy, move and reload (VexmiraMediaViewDiskCommands.cpp).
  bool OnDiskCommand(int id);
  bool OnUpdateDiskCommand(int id, const CItemSelection& selection, CCommandState& state) const;
  void OnActionsCopyMoveToDiskFolder(bool move);
  void OnReloadFiles(int id);
  // The "reload it from disk now?" question after a disk folder's extensions changed.
  void OfferDiskFolderUpdate(const CDBItemFolder& folder);
  // Reads the disk folder (or the external playlist) again now, as stored.
  void StartDiskFolderUpdate(const CDBItemFolder& folder);
  void WakeFolderWatcher();
  // The remote player and conversion commands (VexmiraMediaViewPlayCommands.cpp).
  bool OnPlayCommand(int id);
  bool OnUpdatePlayCommand(int id, const CItemSelection& selection, CCommandState& state) const;
  void OnActionsPlayToDevice(int position);
  void OnRemotePlayerAddToPlaylist();
  void AddFilesToDeviceQueue(const std::vector<const CFileRecord*>& files);
  void OnActionsTranscode();
  CDevices* DeviceDefinitions() const;
  void StoreFolderAfterDialog(CDBItemFolder& folder, const CItemDialogResult& result);
  void EditTreePlaylistOf(const CDBItemFolder& generated);

  std::unique_ptr<IItemTreeLink> m_ownTree;
  IItemTreeLink* m_tree;
  std::unique_ptr<CFileItemDialogs> m_ownDialogs;
  IItemDialogs* m_dialogs;
  std::unique_ptr<ICriteriaQueue> m_ownCriteria;
  ICriteriaQueue* m_criteria;
  CThreadProcessFiles* m_fileQueue = nullptr;
  CThreadWatchFolders* m_watchFolders = nullptr;
  std::unique_ptr<IItemProcessDialogs> m_ownProcess;
  IItemProcessDialogs* m_process;
  CDevices* m_devices = nullptr;
  std::unique_ptr<IItemDesktop> m_ownDesktop;
  IItemDesktop* m_desktop;
  CReportModel* m_model;
  CReportSortProxy* m_proxy;
  CThumbnailCache* m_pictures;
  CReportDelegate* m_delegate;
  CItemReport* m_report;
  QTimer* m_saveWidthsTimer;
  QTimer* m_filterTimer;
  std::array<int, kColumns> m_widths{};
  CItemMarkupContext m_markup;
  bool m_showDescriptions = false;
  int64_t m_shownFolder = 0;
  bool m_refreshing = false;
  bool m_applyingWidths = false;
  bool m_busy = false;
  bool m_refillQueued = false;
  std::thread m_bulk;
  std::vector<int64_t> m_dragFiles;
  std::vector<int64_t> m_dragFolders;
  int64_t m_dragSource = 0;
};
