/*
 * Shows the configured client devices as a sortable list that is reloaded as a whole. PopulateView
 * reads the devices, attaches their definitions, formats their text and hands the finished records
 * to the model; the report shows them through the sort proxy. Row numbers in the public methods
 * are therefore display rows, and RowDevice maps them back to model records. The device pointers
 * handed out belong to those records, so they must not be kept across a reload. An update event
 * runs PopulateView again.
 */
#include "manager/views/VexmiraMediaDevicesView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <memory>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/player/DBCtrlPoint.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/MenuTable.h"
#include "manager/shell/RegisteredMessages.h"
#include "manager/shell/RendererSource.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/DeviceMarkup.h"
#include "manager/views/DeviceRecord.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ReportDelegate.h"
#include "manager/views/ReportModel.h"
#include "manager/views/ReportSortProxy.h"
#include "manager/views/ThumbnailCache.h"

namespace {

constexpr int kTitleCaption = 363;

}  // namespace

// The helpers are built in the order the class declares them, and later ones take earlier ones:
// proxy from model, delegate from proxy and pictures, report from proxy and delegate. Reordering
// the members would pass uninitialised pointers.
CVexmiraMediaDevicesView::CVexmiraMediaDevicesView(QWidget* parent, IDeviceEditor* editor, IRendererSource* renderers,
                                                   CControlPoint* controlPoint)
    : QWidget(parent),
      m_editor(editor),
      m_renderers(renderers),
      m_controlPoint(controlPoint),
      m_model(new CReportModel({{0, false}, {kTitleCaption, true}}, this)),
      m_proxy(new CReportSortProxy(m_model, this)),
      m_pictures(new CThumbnailCache(this)),
      m_delegate(new CReportDelegate(m_proxy, m_pictures, this)),
      m_report(new CItemReport(m_proxy, m_delegate, this)) {
  setObjectName(QStringLiteral("devicesView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_report);
  setFocusProxy(m_report);
  m_report->setObjectName(QStringLiteral("devicesReport"));
  m_report->setDragEnabled(false);
  m_report->setDragDropMode(QAbstractItemView::NoDragDrop);
  QHeaderView* header = m_report->header();
  header->resizeSection(0, kPictureWidth);
  header->resizeSection(1, kTitleWidth);
  header->setSectionResizeMode(0, QHeaderView::Fixed);
  header->setStretchLastSection(true);
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    if (!m_model->Column(column).sortable) return;
    const Qt::SortOrder order = m_report->header()->sortIndicatorSection() == column &&
                                        m_report->header()->sortIndicatorOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    m_report->header()->setSortIndicatorShown(true);
    m_report->header()->setSortIndicator(column, order);
    // This sorts the proxy; the model's records keep the order they were loaded in.
    m_proxy->sort(column, order);
  });
  // A reset replaces the records, so what the delegate holds for the old rows no longer applies.
  connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_delegate->Forget(); });
  // The signal names no row, so the whole viewport is repainted and the visible rows ask the cache
  // again.
  connect(m_pictures, &CThumbnailCache::PictureReady, this, [this] { m_report->viewport()->update(); });
  connect(m_report, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { OnReportDblClick(index.row()); });
  m_report->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_report, &QWidget::customContextMenuRequested, this, &CVexmiraMediaDevicesView::OnReportRClick);
  m_report->installEventFilter(this);
  if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance()) app->DevicesView = this;
}

CVexmiraMediaDevicesView::~CVexmiraMediaDevicesView() = default;

void CVexmiraMediaDevicesView::PopulateView() {
  // Cleared before the database check, so a failed reload leaves an empty list rather than old
  // rows.
  m_model->Clear();
  CDB* db = CDB::GetDB(false);
  CDBConfig* config = CDBConfig::GetDB(false, false);
  if (!db || !config || !config->IsOpen()) {
    Q_EMIT Populated(0);
    return;
  }
  std::vector<std::unique_ptr<CDBDevice>> devices;
  config->GetDevices(devices);
  std::vector<CRendererEntry> renderers;
  if (m_renderers) renderers = m_renderers->GetMediaRenderers();
  CDevices* definitions = Definitions();
  std::vector<std::unique_ptr<CReportRecord>> records;
  for (auto& device : devices) {
    if (!device->Definition && definitions)
      device->Definition = definitions->GetDeviceDefinition(device->DeviceDefinition);
    // Formatting follows the definition look-up and precedes the move of `device` into its record.
    // A null renderer list means no source was given; an empty one means the source reported none.
    const QString text = CDeviceMarkup::FormatDeviceText(*device, m_renderers ? &renderers : nullptr);
    auto record = std::make_unique<CDeviceRecord>(std::move(device));
    record->SetMarkup(1, text);
    record->Cells[1].SetCaption(QString::fromStdString(record->Device()->DeviceFriendlyName));
    records.push_back(std::move(record));
  }
  // Taken before the records are moved into the model.
  const int count = static_cast<int>(records.size());
  m_model->SetRecords(std::move(records));
  Q_EMIT Populated(count);
}

int CVexmiraMediaDevicesView::RowCount() const { return m_proxy->rowCount(); }

CDBDevice* CVexmiraMediaDevicesView::RowDevice(int row) const {
  if (row < 0 || row >= m_proxy->rowCount()) return nullptr;
  // With the list sorted, display row 0 may be model row 3, so the index is mapped before the
  // record is fetched.
  auto* record = dynamic_cast<CDeviceRecord*>(m_model->Record(m_proxy->mapToSource(m_proxy->index(row, 0)).row()));
  return record ? record->Device() : nullptr;
}

void CVexmiraMediaDevicesView::SelectRow(int row) {
  if (row < 0) {
    m_report->selectionModel()->clearSelection();
    return;
  }
  // This also moves the current row, where keyboard movement starts from.
  m_report->selectionModel()->setCurrentIndex(m_proxy->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<CDBDevice*> CVexmiraMediaDevicesView::SelectedDevices() const {
  std::vector<CDBDevice*> devices;
  for (const QModelIndex& index : m_report->selectionModel()->selectedRows())
    if (CDBDevice* device = RowDevice(index.row())) devices.push_back(device);
  return devices;
}

bool CVexmiraMediaDevicesView::event(QEvent* event) {
  if (event->type() == CRegisteredMessages::UpdateDevices()) {
    PopulateView();
    return true;
  }
  return QWidget::event(event);
}

// The Delete key stays with the list: it must not reach the library's Delete.
bool CVexmiraMediaDevicesView::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends ShortcutOverride to the focused widget before it matches shortcuts; accepting it
  // makes Delete arrive at the list as an ordinary key press.
  if (watched == m_report && event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CVexmiraMediaDevicesView::OnReportRClick(const QPoint& point) {
  // The point is in viewport coordinates, hence the viewport's mapToGlobal below. A click on the
  // empty area under the rows opens no menu.
  const QModelIndex index = m_report->indexAt(point);
  if (!index.isValid()) return;
  if (auto* frame = qobject_cast<CMainFrame*>(window()))
    frame->PopupMenu(CMenuTable::DevicesContextMenu(), m_report->viewport()->mapToGlobal(point));
}

// Definitions set through SetDefinitions win over the application's. With neither, the result is
// null and PopulateView leaves missing definitions unset.
CDevices* CVexmiraMediaDevicesView::Definitions() const {
  if (m_definitions) return m_definitions;
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  return app ? app->Devices() : nullptr;
}

CControlPoint* CVexmiraMediaDevicesView::ControlPoint() const {
  // The one passed to the constructor comes first; the result is null when there is no application
  // object either.
  if (m_controlPoint) return m_controlPoint;
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  return app ? app->ControlPoint() : nullptr;
}
