/*
 * Lists the chosen conversions of the sheet's current file, one row per forced-file record whose
 * device can still be found, and lets the user copy or delete the converted files. OnCreate builds
 * the controls and ends in Load, which the sheet repeats when it reloads; Load sets up the
 * columns, the rows and the burn choice. The rows are seen through a sort proxy, so the handlers
 * go through RowRecord to reach a record, then through ConvertedPath to learn where its converted
 * file lies. The burn choice is not stored here: the page keeps the loaded value beside the check
 * box for others to compare.
 */
#include "manager/dialogs/DlgFilePPTranscoding.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBHelper.h"
#include "core/db/DBTranscoding.h"
#include "core/devices/Devices.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"
#include "manager/dialogs/DlgFilePS.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/shell/WorkerJob.h"
#include "manager/views/ReportModel.h"
#include "manager/views/ReportSortProxy.h"
#include "manager/views/TranscodingRecord.h"

namespace {

constexpr int kTypeVideo = 11;
constexpr int kCancelRequest = 6;
constexpr int kMissingText = 411;
constexpr int kConfirmText = 409;
constexpr int kUndeletableText = 410;
// One width for each of the model's six columns; the loop in OnCreate runs to 6, so a new column
// needs an entry here as well.
constexpr int kColumnWidths[] = {10, 160, 140, 100, 100, 700};

// Folds "no connection" and "not open" into null, so callers need a single test.
CDB* MainDB() {
  CDB* db = CDB::GetDB(false);
  return db && db->IsOpen() ? db : nullptr;
}

// A job that has not ended yet gets the cancel request (its own program stops
// it; the conversion and its file stay until then): true. False when no job
// writes the file or it has ended.
bool JobStillWrites(const QString& path) {
  CDBHelper* helper = CDBHelper::GetDB(false);
  if (!helper || !helper->IsOpen()) return false;
  const int64_t id = helper->GetTranscodingIDByPath(path.toStdString());
  // Ids below 1 mean that no job is known for this path.
  if (id < 1) return false;
  std::unique_ptr<CDBTranscoding> job;
  helper->GetTranscoding(id, job);
  // Only a row read back as done or failed counts as ended. If `job` stays null, the job is taken
  // as running and the file is left alone.
  if (job && (job->Status == TRANSCODING_DONE || job->Status == TRANSCODING_FAILED)) return false;
  helper->SetTranscodingStatus(id, kCancelRequest);
  return true;
}

}  // namespace

CDlgFilePPTranscoding::CDlgFilePPTranscoding(CDlgFilePS& sheet) : m_sheet(sheet) {
  setObjectName(QStringLiteral("DlgFilePPTranscoding"));
  ChooseSaveName = [this](const QString& proposed) {
    return QFileDialog::getSaveFileName(this, QString(), proposed, CMsg(45524));
  };
}

CDlgFilePPTranscoding::~CDlgFilePPTranscoding() = default;

void CDlgFilePPTranscoding::OnCreate() {
  m_model = new CReportModel({{406}, {408}, {373}, {407}, {362}, {358}}, this);
  m_report = new QTreeView(this);
  m_report->setObjectName(QStringLiteral("conversions"));
  m_report->setRootIsDecorated(false);
  m_report->setAlternatingRowColors(true);
  m_report->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_report->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The header sorts by the cells' own rules; rows are read through the proxy.
  m_proxy = new CReportSortProxy(m_model, this);
  m_report->setModel(m_proxy);
  m_report->setSortingEnabled(true);
  // Column -1 means no sort column: enabling sorting would otherwise sort at once, and the rows
  // should keep the model's order until a header is clicked.
  m_report->sortByColumn(-1, Qt::AscendingOrder);
  for (int column = 0; column < 6; ++column) m_report->setColumnWidth(column, kColumnWidths[column]);
  m_noBurn = new QCheckBox(CMsg(45525), this);
  m_noBurn->setObjectName(QStringLiteral("noBurn"));
  m_saveAs = new QPushButton(CMsg(45526), this);
  m_saveAs->setObjectName(QStringLiteral("saveAs"));
  m_delete = new QPushButton(CMsg(45514), this);
  m_delete->setObjectName(QStringLiteral("delete"));
  // Must follow setModel, which gives the view a new selection model; a connection made earlier
  // would listen to the discarded one.
  connect(m_report->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CDlgFilePPTranscoding::OnSelection);
  connect(m_saveAs, &QPushButton::clicked, this, &CDlgFilePPTranscoding::OnSaveAs);
  connect(m_delete, &QPushButton::clicked, this, &CDlgFilePPTranscoding::OnDelete);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_noBurn);
  buttons->addStretch(1);
  buttons->addWidget(m_saveAs);
  buttons->addWidget(m_delete);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_report, 1);
  layout->addLayout(buttons);
  Load();
}

// Prefers the application's device list. Without one, a private list is made on first use and kept
// as long as the page, so the result is never null.
CDevices* CDlgFilePPTranscoding::Devices() {
  if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance(); app && app->Devices()) return app->Devices();
  if (!m_ownDevices) m_ownDevices = std::make_unique<CDevices>();
  return m_ownDevices.get();
}

// Does nothing until OnCreate has built the model, or while the sheet has no file.
void CDlgFilePPTranscoding::Load() {
  const CDBItemFile* file = m_sheet.File();
  if (!m_model || !file) return;
  const bool video = file->Type == kTypeVideo;
  // The column is hidden but its cell still exists: OnDelete takes the text of its question from
  // cell 0.
  m_report->setColumnHidden(0, true);
  m_report->setColumnHidden(2, !video);
  m_report->setColumnHidden(3, !video);
  LoadRows();
  CDB* db = MainDB();
  m_loadedBurn = db ? static_cast<int>(db->GetFileSubtitleID(file->ID, 0)) : 0;
  m_noBurn->setVisible(video);
  // Only -1 ticks the box; any other loaded value leaves it clear.
  m_noBurn->setChecked(m_loadedBurn == -1);
}

// Replaces all rows. Without an open database or a file the list ends up empty. Both buttons go
// off because they depended on a selection among the old rows.
void CDlgFilePPTranscoding::LoadRows() {
  m_saveAs->setEnabled(false);
  m_delete->setEnabled(false);
  CDB* db = MainDB();
  const CDBItemFile* file = m_sheet.File();
  std::vector<std::unique_ptr<CReportRecord>> records;
  if (db && file) {
    std::vector<std::unique_ptr<CDBForcedFile>> forced;
    db->GetFileForcedFiles(file->ID, forced);
    CDevices& devices = *Devices();
    for (auto& row : forced) {
      // A record whose device is gone gets no row; ConvertedPath makes the same test again, as the
      // device may vanish later.
      if (!devices.GetDeviceDB(row->DeviceID)) continue;
      records.push_back(std::make_unique<CTranscodingRecord>(*db, devices, file->Type, std::move(row)));
    }
  }
  m_model->SetRecords(std::move(records));
  m_saveAs->setEnabled(false);
  m_delete->setEnabled(false);
}

int CDlgFilePPTranscoding::BurnChoice() const { return m_noBurn && m_noBurn->isChecked() ? -1 : 0; }

// `row` is a row of the view. After sorting, view row 0 may be row 3 of the model, hence the
// mapping. Null when the row holds no record of this kind.
CTranscodingRecord* CDlgFilePPTranscoding::RowRecord(int row) const {
  return dynamic_cast<CTranscodingRecord*>(m_model->Record(m_proxy->mapToSource(m_proxy->index(row, 0)).row()));
}

// Empty when the database is closed, the record has no forced file or its device is gone; a path
// that is returned need not exist on disk. `request` may be null; OnDelete passes one to get the
// record that it then deletes.
QString CDlgFilePPTranscoding::ConvertedPath(const CTranscodingRecord& record, CDBForcedFile* request) {
  CDB* db = MainDB();
  if (!db || !record.Forced() || !Devices()->GetDeviceDB(record.Forced()->DeviceID)) return QString();
  return record.OutputPath(*db, *Devices(), request);
}

// With one row selected, Delete needs only a record, while Save As also needs the converted file
// on disk. A row without a record turns both off.
void CDlgFilePPTranscoding::OnSelection() {
  const QModelIndexList rows = m_report->selectionModel()->selectedRows();
  bool saveAs = false;
  bool remove = !rows.isEmpty();
  for (const QModelIndex& index : rows) {
    const CTranscodingRecord* record = RowRecord(index.row());
    if (!record) {
      saveAs = remove = false;
      break;
    }
    const QString path = ConvertedPath(*record, nullptr);
    saveAs = !path.isEmpty() && QFile::exists(path);
  }
  m_saveAs->setEnabled(saveAs);
  m_delete->setEnabled(remove);
}

// Handles the selected rows one by one, each with its own file dialog. A missing file is reported
// and a cancelled dialog skipped, and the loop goes on with the next row.
void CDlgFilePPTranscoding::OnSaveAs() {
  const CDBItemFile* file = m_sheet.File();
  for (const QModelIndex& index : m_report->selectionModel()->selectedRows()) {
    const CTranscodingRecord* record = RowRecord(index.row());
    if (!record || !file) continue;
    const QString path = ConvertedPath(*record, nullptr);
    if (path.isEmpty() || !QFile::exists(path)) {
      ThePrompt().Ask(CPromptRequest::Error(window(), CMsg(kMissingText), path, true));
      continue;
    }
    const QString target = ChooseSaveName(QString::fromStdString(file->Title));
    if (target.isEmpty()) continue;
    // A converted film may be large: the copy runs on a worker.
    const bool copied = RunWorkerJob(window(), CMsg(45021), [path, target] {
      // QFile::copy does not overwrite, so a target that exists has to go first.
      if (QFile::exists(target)) QFile::remove(target);
      return QFile::copy(path, target);
    });
    if (!copied) {
      LOG_VXMM(LOG_SEVERE, "Error in copy: %s", target.toStdString().c_str());
      ThePrompt().Ask(CPromptRequest::Error(window(), CMsg(643), target, true));
    }
  }
}

// Each row is asked about and handled by itself. The list is reloaded only after the loop, because
// LoadRows replaces the records that the loop still reads.
void CDlgFilePPTranscoding::OnDelete() {
  std::vector<std::pair<CDBForcedFile, QString>> targets;
  std::vector<QString> devices;
  for (const QModelIndex& index : m_report->selectionModel()->selectedRows()) {
    const CTranscodingRecord* record = RowRecord(index.row());
    if (!record) continue;
    CDBForcedFile request;
    const QString path = ConvertedPath(*record, &request);
    if (path.isEmpty()) continue;
    const CReportCell* device = record->Cell(0);
    CPromptRequest ask;
    ask.parent = window();
    ask.mainInstruction = CMsg(kConfirmText);
    ask.content = device ? CellCaption(*device) : QString();
    ask.mainIcon = vxm::prompt::kIconQuestion;
    ask.commonButtons = vxm::prompt::kButtonYes | vxm::prompt::kButtonNo | vxm::prompt::kButtonCancel;
    ask.allowCancel = true;
    // No and Cancel act alike: they skip this row, not the rest.
    if (ThePrompt().Ask(ask) != vxm::prompt::kIdYes) continue;
    // Comes before any deletion: with a job still running, both the database records and the file
    // stay.
    if (JobStillWrites(path)) continue;
    if (CDB* db = MainDB()) {
      db->DeleteForcedFile(request);
      // Forced() is not null here, since ConvertedPath gave a path. The filled request and the
      // row's own record are both deleted.
      db->DeleteForcedFile(*record->Forced());
    }
    if (QFile::exists(path) && !QFile::remove(path)) DeleteFileLater(path, 1);
  }
  LoadRows();
}

// Attempts are numbered from 1, and each waits kDeleteRetryMs before it tries. With 2001 attempts
// of 50 ms, the error comes after about 100 seconds. A file that has vanished meanwhile counts as
// deleted. The timer is bound to the page, so destroying the page ends the retries.
void CDlgFilePPTranscoding::DeleteFileLater(const QString& path, int attempt) {
  // Retried on a timer so the window keeps working while another program holds the file.
  QTimer::singleShot(kDeleteRetryMs, this, [this, path, attempt] {
    LOG_VXMM(LOG_INFO, "Deleting transcoded file: %s", path.toStdString().c_str());
    if (!QFile::exists(path) || QFile::remove(path)) return;
    if (attempt < kDeleteRetries) {
      DeleteFileLater(path, attempt + 1);
      return;
    }
    LOG_VXMM(LOG_SEVERE, "Unable to delete transcoded file: %s", path.toStdString().c_str());
    ThePrompt().Ask(CPromptRequest::Error(window(), CMsg(kUndeletableText), path, true));
  });
}
