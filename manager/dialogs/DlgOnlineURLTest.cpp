/*
 * Probes a list of addresses one after another while the dialog is open and lets the user accept
 * one that proved playable. A timer started by the constructor runs RunTests, which writes each
 * row's progress into the model. The model's change signal and the view's selection both lead to
 * OnSelectionChanged, which decides whether OK is enabled. The view shows a sorting proxy, so its
 * row numbers must be mapped back before the model is asked. Closing the dialog sets a flag that
 * stops the loop before the next row.
 */
#include "manager/dialogs/DlgOnlineURLTest.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/library/DBItemFile.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DlgOnlineURL.h"
#include "manager/shell/Msg.h"
#include "manager/views/MyReportPaintManager.h"

namespace {
enum EText { kValidText = 376, kInvalidText = 377, kStatusColumn = 472, kURLColumn = 790, kTestingText = 791 };
constexpr int kTimerMs = 500;
}  // namespace

COnlineURLTestModel::COnlineURLTestModel(const std::vector<std::string>& urls, QObject* parent)
    : QAbstractTableModel(parent) {
  for (const std::string& url : urls)
    if (!url.empty()) m_rows.push_back({QString::fromStdString(url)});
}

int COnlineURLTestModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int COnlineURLTestModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant COnlineURLTestModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const SRow& row = m_rows[index.row()];
  if (role == Qt::UserRole) return row.status;
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  if (index.column() == kColumnURL) return row.url;
  // A final status wins over `testing`; an untested row that is not being probed shows an empty
  // cell.
  if (row.status == kValid) return CMsg(kValidText).Text();
  if (row.status == kInvalid) return CMsg(kInvalidText).Text();
  return row.testing ? CMsg(kTestingText).Text() : QString();
}

QVariant COnlineURLTestModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return CMsg(section == kColumnURL ? kURLColumn : kStatusColumn).Text();
}

void COnlineURLTestModel::SetStatus(int row, int status, bool testing) {
  m_rows[row].status = status;
  m_rows[row].testing = testing;
  // The dialog listens to this signal too, so a selected row that turns valid enables OK without a
  // new click.
  Q_EMIT dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

CDlgOnlineURLTest::CDlgOnlineURLTest(const std::vector<std::string>& urls, QWidget* parent)
    : CMyXTResizeDialog(parent), m_model(urls, this), m_view(new QTreeView(this)) {
  setObjectName(QStringLiteral("DlgOnlineURLTest"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  auto* proxy = new QSortFilterProxyModel(this);
  proxy->setSourceModel(&m_model);
  m_view->setObjectName(QStringLiteral("urls"));
  m_view->setModel(proxy);
  m_view->setRootIsDecorated(false);
  m_view->setAlternatingRowColors(true);
  m_view->setSelectionMode(QAbstractItemView::SingleSelection);
  m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_view->setSortingEnabled(true);
  // Turning sorting on sorts at once by the header's current column; -1 puts the rows back in list
  // order until the user clicks a header.
  m_view->sortByColumn(-1, Qt::AscendingOrder);
  m_view->header()->setStretchLastSection(false);
  m_view->header()->setSectionResizeMode(COnlineURLTestModel::kColumnURL, QHeaderView::Stretch);
  m_view->header()->setSectionResizeMode(COnlineURLTestModel::kColumnStatus, QHeaderView::Fixed);
  m_view->header()->resizeSection(COnlineURLTestModel::kColumnStatus, 80);
  CMyReportPaintManager::Install(m_view);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_ok = buttons->button(QDialogButtonBox::Ok);
  m_ok->setEnabled(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgOnlineURLTest::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgOnlineURLTest::reject);
  // setModel gave the view a new selection model, so this connection has to come after it.
  connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CDlgOnlineURLTest::OnSelectionChanged);
  connect(&m_model, &QAbstractItemModel::dataChanged, this, &CDlgOnlineURLTest::OnSelectionChanged);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_view, 1);
  layout->addWidget(buttons);
  resize(560, 220);
  AutoLoadPlacement(QStringLiteral("DlgOnlineURLTest"));
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &CDlgOnlineURLTest::RunTests);
  // The tick arrives only once an event loop runs, so constructing the dialog probes nothing by
  // itself.
  m_timer.start(kTimerMs);
}

void CDlgOnlineURLTest::RunTests() {
  m_timer.stop();
  if (m_started) return;
  m_started = true;
  CDBItemFile item;
  for (int row = 0; row < m_model.rowCount() && !m_closing; ++row) {
    m_model.SetStatus(row, COnlineURLTestModel::kUntested, true);
    // One item serves all rows, so the previous result is wiped first. CheckURL leaves Type alone
    // for a text of 6 characters or fewer; without the reset such a row would count as valid after
    // a playable one.
    item.Type = 0;
    item.AudioStreams.clear();
    item.VideoStreams.clear();
    item.SubtitleStreams.clear();
    bool cancelled = false;
    const QString url = CDlgOnlineURL::CheckURL(m_model.URL(row), item, this, m_limits, &cancelled);
    if (cancelled) {  // the rest stay untested
      m_model.SetStatus(row, COnlineURLTestModel::kUntested, false);
      break;
    }
    const bool valid = !url.isEmpty() && item.Type != 0;
    m_model.SetStatus(row, valid ? COnlineURLTestModel::kValid : COnlineURLTestModel::kInvalid, false);
  }
  // This means that the loop has ended, not that each row has a result. With three rows and a
  // cancel on the second, row 0 keeps its result and rows 1 and 2 stay at -1.
  m_done = true;
}

void CDlgOnlineURLTest::OnSelectionChanged() {
  const QModelIndexList rows = m_view->selectionModel()->selectedRows();
  const auto* proxy = static_cast<QSortFilterProxyModel*>(m_view->model());
  // The count is tested first because front() needs a row. In a sorted view the selected row 0 may
  // be row 2 of the model, hence the mapping.
  const bool valid = rows.size() == 1 &&
                     m_model.Status(proxy->mapToSource(rows.front()).row()) == COnlineURLTestModel::kValid;
  m_ok->setEnabled(valid);
}

void CDlgOnlineURLTest::accept() {
  const QModelIndexList rows = m_view->selectionModel()->selectedRows();
  if (rows.size() != 1) return;
  const auto* proxy = static_cast<QSortFilterProxyModel*>(m_view->model());
  const int row = proxy->mapToSource(rows.front()).row();
  if (m_model.Status(row) != COnlineURLTestModel::kValid || m_model.URL(row).isEmpty()) return;
  m_chosen = m_model.URL(row);
  // Set before closing, because a valid row can be accepted while later ones still wait, and
  // RunTests must not start those.
  m_closing = true;
  CMyXTResizeDialog::accept();
}

void CDlgOnlineURLTest::reject() {
  // A probe still running ends with its current row; no further row starts.
  m_closing = true;
  CMyXTResizeDialog::reject();
}
