#pragma once
// The "Status" pane: four rows (System, Files, Streaming, Transcoding), each a
// caption and a body of markup rebuilt from the databases on a timer, first
// 500 ms after creation, then 1,800 ms after each refresh ended; the reads
// run on the status reader's thread. The bodies' links act through
// CStatusLinks. Enters itself into the application object. GUI thread.
#include <QWidget>

#include <memory>

#include "manager/shell/FrameViews.h"

class CItemReport;
class CReportDelegate;
class CReportModel;
class CReportSortProxy;
class CServiceHostStatus;
class CStatusReader;
class CThreadProcessFiles;
class CThumbnailCache;
class IServiceStatus;
class QTimer;
struct CStatusFigures;

class CVexmiraMediaStatusView : public QWidget, public IStatusView {
  Q_OBJECT
public:
  static constexpr int kFirstRefreshMs = 500;
  static constexpr int kRefreshMs = 1800;
  static constexpr int kSections = 4;

  // `service` and `files` are borrowed; null: the main window's server
  // program (its pending runs included), else the service host read
  // directly; the application's file queue.
  explicit CVexmiraMediaStatusView(QWidget* parent = nullptr, IServiceStatus* service = nullptr,
                                   CThreadProcessFiles* files = nullptr);
  ~CVexmiraMediaStatusView() override;

  // Rebuilds the four bodies from `figures` (the service and logging state
  // filled in here), making the rows on first use; re-arms the timer.
  void UpdateStatus(CStatusFigures& figures);
  // IStatusView: the captions again from the string table; a refresh now.
  void UpdateCaptions() override;
  void RefreshStatus() override;
  // Acts on a clicked link's tag.
  void OnHyperlinkClick(const QString& tag);

  CReportModel* Model() const { return m_model; }
  CItemReport* Report() const { return m_report; }
  QTimer* RefreshTimer() const { return m_timer; }
  // The body markup of section `row` (0 System ... 3 Transcoding); "" before the first refresh.
  QString Body(int row) const;

Q_SIGNALS:
  void Refreshed();

private:
  void OnTimer();
  void OnFigures(const std::shared_ptr<CStatusFigures>& figures);
  IServiceStatus& Service() const;

  std::unique_ptr<CServiceHostStatus> m_ownService;
  IServiceStatus* m_service;
  CThreadProcessFiles* m_files;
  CReportModel* m_model;
  CReportSortProxy* m_proxy;
  CThumbnailCache* m_pictures;
  CReportDelegate* m_delegate;
  CItemReport* m_report;
  QTimer* m_timer;
  std::unique_ptr<CStatusReader> m_reader;
  bool m_reading = false;
  bool m_readAgain = false;  // a refresh was asked for while a read ran
};
