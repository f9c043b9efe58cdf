/*
 * Runs a read-and-render cycle for a four-row report. The timer or RefreshStatus leads to OnTimer,
 * which asks the reader for figures; its Ready signal brings them to OnFigures and on to
 * UpdateStatus, which formats the bodies and restarts the timer. m_reading keeps a single read
 * under way, and m_readAgain folds the requests made meanwhile into one further read.
 */
#include "manager/views/VexmiraMediaStatusView.h"

#include <QHeaderView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/scan/WorkerThreads.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/ServerProgram.h"
#include "manager/shell/ServiceStatus.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ReportDelegate.h"
#include "manager/views/ReportModel.h"
#include "manager/views/ReportSortProxy.h"
#include "manager/views/StatusFigures.h"
#include "manager/views/StatusJobsMarkup.h"
#include "manager/views/StatusLinks.h"
#include "manager/views/StatusMarkup.h"
#include "manager/views/StatusReader.h"
#include "manager/views/StatusRecord.h"
#include "manager/views/ThumbnailCache.h"

namespace {

// Indexed by row, so the order must match the bodies array in UpdateStatus.
constexpr int kCaptionTexts[CVexmiraMediaStatusView::kSections] = {519, 520, 521, 498};
constexpr int kCaptionWidth = 130;
constexpr int kBodyWidth = 100;
constexpr int kRowMinHeight = 40;

}  // namespace

CVexmiraMediaStatusView::CVexmiraMediaStatusView(QWidget* parent, IServiceStatus* service, CThreadProcessFiles* files)
    : QWidget(parent),
      m_ownService(std::make_unique<CServiceHostStatus>()),
      m_service(service),
      m_files(files),
      m_model(new CReportModel({{0, false}, {0, false}}, this)),
      m_proxy(new CReportSortProxy(m_model, this)),
      m_pictures(new CThumbnailCache(this)),
      m_delegate(new CReportDelegate(m_proxy, m_pictures, this)),
      m_report(new CItemReport(m_proxy, m_delegate, this)),
      m_timer(new QTimer(this)) {
  setObjectName(QStringLiteral("statusView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_report);
  setFocusProxy(m_report);
  m_report->setObjectName(QStringLiteral("statusReport"));
  m_report->setDragEnabled(false);
  m_report->setDragDropMode(QAbstractItemView::NoDragDrop);
  m_report->setSelectionMode(QAbstractItemView::NoSelection);
  m_report->header()->hide();
  // The body column is the last one and stretches over the remaining width, so kBodyWidth does not
  // limit it.
  m_report->header()->setStretchLastSection(true);
  m_report->header()->resizeSection(0, kCaptionWidth);
  m_report->header()->resizeSection(1, kBodyWidth);
  m_report->LinkClicked = [this](const QString& tag) { OnHyperlinkClick(tag); };
  // Without tracking, Qt sends move events only while a mouse button is held.
  m_report->setMouseTracking(true);
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  m_reader = std::make_unique<CStatusReader>();
  connect(m_reader.get(), &CStatusReader::Ready, this, &CVexmiraMediaStatusView::OnFigures);
  // A single shot that UpdateStatus starts again when it is done, so slow reads cannot pile up
  // ticks.
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, &CVexmiraMediaStatusView::OnTimer);
  m_timer->start(kFirstRefreshMs);
  // Entered last, when the report, reader and timer all exist.
  if (app) app->StatusView = this;
}

CVexmiraMediaStatusView::~CVexmiraMediaStatusView() {
  // Stops new requests first, then takes down the reader while the other members are still whole.
  m_timer->stop();
  m_reader.reset();
}

void CVexmiraMediaStatusView::OnTimer() {
  // Keeps to one read at a time; OnFigures clears the flag.
  if (m_reading) return;
  m_reading = true;
  m_reader->RequestRead();
}

void CVexmiraMediaStatusView::RefreshStatus() {
  // The running read may have passed the data that changed, so another must follow it. Three calls
  // during one read set the flag once and cause one extra read.
  if (m_reading) {
    m_readAgain = true;
    return;
  }
  m_timer->stop();
  OnTimer();
}

void CVexmiraMediaStatusView::OnFigures(const std::shared_ptr<CStatusFigures>& figures) {
  // Cleared before anything else, since RefreshStatus below would otherwise only set m_readAgain
  // again and start no read.
  m_reading = false;
  if (figures) UpdateStatus(*figures);
  if (m_readAgain) {
    m_readAgain = false;
    RefreshStatus();
  }
}

IServiceStatus& CVexmiraMediaStatusView::Service() const {
  // Resolved on each call rather than stored, so a main window that appears later is picked up.
  if (m_service) return *m_service;
  const CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  if (app && app->MainFrame()) return app->MainFrame()->Server();
  return *m_ownService;
}

void CVexmiraMediaStatusView::UpdateStatus(CStatusFigures& figures) {
  m_timer->stop();
  // Must be set before the format calls below, which take their state from figures.
  figures.serviceState = Service().GetServiceStatus();
  // The rows are made once and then kept; later refreshes replace only their body markup.
  if (m_model->rowCount() == 0) {
    std::vector<std::unique_ptr<CReportRecord>> records;
    for (int row = 0; row < kSections; ++row) {
      auto record = std::make_unique<CStatusRecord>();
      record->FitToText = true;
      record->MinHeight = kRowMinHeight;
      record->Picture.shadeOddRows = false;
      records.push_back(std::move(record));
    }
    m_model->SetRecords(std::move(records));
    UpdateCaptions();
  }
  const QString bodies[kSections] = {
      CStatusMarkup::FormatSystemStatus(figures), CStatusMarkup::FormatFilesStatus(figures),
      CStatusJobsMarkup::FormatStreamingStatus(figures), CStatusJobsMarkup::FormatTranscodingStatus(figures)};
  for (int row = 0; row < kSections; ++row) {
    CReportRecord* record = m_model->Record(row);
    // Unchanged rows are not announced to the model: if only the streaming text differs, only row
    // 2 is.
    if (record->MarkupOf(1) == bodies[row]) continue;
    record->SetMarkup(1, bodies[row]);
    m_model->RowChanged(row);
  }
  m_report->Relayout();
  m_timer->start(kRefreshMs);
  Q_EMIT Refreshed();
}

void CVexmiraMediaStatusView::UpdateCaptions() {
  // Before the first UpdateStatus there are no rows and this does nothing; the captions are then
  // set when the rows are made.
  for (int row = 0; row < m_model->rowCount() && row < kSections; ++row) {
    m_model->Record(row)->SetMarkup(0, CStatusMarkup::FormatCaption(kCaptionTexts[row]));
    m_model->RowChanged(row);
  }
  m_report->Relayout();
}

QString CVexmiraMediaStatusView::Body(int row) const {
  const CReportRecord* record = m_model->Record(row);
  return record ? record->MarkupOf(1) : QString();
}

void CVexmiraMediaStatusView::OnHyperlinkClick(const QString& tag) {
  CThreadProcessFiles* files = m_files;
  // The queue given to the constructor wins over the application's. If neither exists,
  // CStatusLinks receives null.
  if (!files) {
    CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
    files = app && app->Threads() ? app->Threads()->FileQueue() : nullptr;
  }
  CStatusLinks(this, files).OnHyperlinkClick(tag);
}
