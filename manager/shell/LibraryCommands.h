#pragma once
// The Tools commands that act on the whole library: database maintenance,
// resetting every play count, queueing every file for the orphan check,
// editing metadata values and updating every disk folder now. Their
// questions and messages go through the prompt; their database work runs on
// a worker behind a busy dialog. GUI thread only.
#include <QObject>

#include <cstdint>
#include <functional>

#include "manager/shell/LibraryWorkers.h"

class QWidget;

class CLibraryCommands : public QObject {
  Q_OBJECT
public:
  // The link of the maintenance question that starts it.
  static constexpr int kStartMaintenanceLink = 101;

  // `window`: the owner of the prompts and busy dialogs.
  explicit CLibraryCommands(QWidget* window);

  void SetWorkers(const CLibraryWorkers& workers) { m_workers = workers; }
  const CLibraryWorkers& Workers() const { return m_workers; }
  // The metadata editing dialog: true when it closed with OK (unset: the command does nothing).
  std::function<bool(QWidget* parent)> EditMetadataDialog;

  void OnMaintenance();
  void OnResetAllPlayCounts();
  // The number of files queued; -1 when the library could not be read.
  int64_t OnRemoveOrphans();
  void OnEditMetadata();
  void OnUpdateAllDiskFolders();

private:
  // The warning when the helper database still has work queued; true when it showed.
  bool WarnWhileQueued();
  void Tell(int icon, int instruction, int content = 0, const QString& contentText = QString());

  QWidget* m_window;
  CLibraryWorkers m_workers;
};
