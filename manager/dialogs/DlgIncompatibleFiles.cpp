/*
 * Finds library files that a chosen device cannot play as they are, and queues conversions for the
 * ones the user ticks. Choosing a device or clicking a filter runs Refill, which tests the files
 * on a worker with IsIncompatible and hands the result to the table model. The model owns the
 * listed files and their ticks, and its signals keep the buttons up to date; the view sorts
 * through a proxy, so view rows and model rows differ. Start leads to accept, which queues the
 * ticked files on another worker before the dialog closes.
 */
#include "manager/dialogs/DlgIncompatibleFiles.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/devices/Devices.h"
#include "core/devices/Transcoder.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBItemFile.h"
#include "manager/dialogs/DeviceChoiceList.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DialogHeading.h"
#include "manager/dialogs/DialogLabels.h"
#include "manager/dialogs/DlgGetFileInformation.h"
#include "manager/shell/DisplayFormat.h"
#include "manager/shell/Msg.h"
#include "manager/shell/WindowHelpers.h"
#include "manager/shell/WorkerJob.h"
#include "manager/views/ItemMarkup.h"
#include "manager/views/MyReportPaintManager.h"
#include "manager/views/ThumbnailCache.h"

namespace {

constexpr int kPicture = 799;
constexpr int kPictureSide = 16;
enum EText { kDurationText = 354, kPathText = 358, kSizeText = 362, kTitleText = 363, kTypeText = 364,
             kHeadingTitle = 800, kHeadingText = 801 };
// The values are the label numbers passed to Label, counted up from 1 to kStart at 10, so
// inserting an entry shifts those after it.
enum ELabel { kDevice = 1, kVideo, kPhoto, kMusic, kUntranscoded, kCheckAll, kUncheckAll, kInformation, kThumbnails,
              kStart };
int Label(int n) { return vxm::dialog::Label(CDlgIncompatibleFiles::kDialogId, n); }

// Any stat failure counts as missing, not only an absent file.
bool Exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

// Whether `file` is listed for `device` (any thread; reads its own connections).
bool IsIncompatible(CDBItemFile& file, const CDBDevice& device, CDevices& devices, bool onlyUntranscoded) {
  // Works in two steps. A file with a native format for the device is never listed. Any other is
  // listed at once, unless only untranscoded files are wanted; then it is left out when its
  // converted file already exists. A Type other than 10, 11 or 12 finds no format in either step
  // and is listed.
  CDevicesFormatChoice choice;
  CDBForcedFile forced;
  const CDBStream* video = nullptr;
  const CDBStream* audio = nullptr;
  const CDevicesFormat* native = nullptr;
  if (file.Type == 11) native = devices.FindNativeFormatVideo(device, file, video, audio, choice, forced, false);
  if (file.Type == 10) native = devices.FindNativeFormatAudio(device, file, audio, choice, forced);
  if (file.Type == 12) native = devices.FindNativeFormatImage(device, file, video, choice);
  if (native) return false;
  if (!onlyUntranscoded) return true;
  // The native search was given both objects to fill, so the second search starts from fresh ones.
  choice = CDevicesFormatChoice();
  forced = CDBForcedFile();
  const CDevicesFormat* format = nullptr;
  int kind = 0;
  if (file.Type == 11) {
    format = devices.FindTranscodingFormatVideo(device, file, choice, forced, false, false);
    kind = CTranscoder::kKindVideo;
  } else if (file.Type == 10) {
    format = devices.FindTranscodingFormatAudio(device, file, choice, forced, false);
    kind = CTranscoder::kKindAudio;
  } else if (file.Type == 12) {
    format = devices.FindTranscodingFormatImage(device, file, choice, false, forced, false);
    kind = CTranscoder::kKindImage;
  }
  // With no format to convert to there is no converted file to look for, so the file stays listed.
  if (!format) return true;
  // Used only to work out where the converted file would lie; nothing is converted here.
  const CTranscoder transcoder(false, nullptr);
  return !Exists(transcoder.GetFilePath(file, kind, device, devices, format, choice, false, forced));
}

}  // namespace

CIncompatibleFilesModel::CIncompatibleFilesModel(QObject* parent) : QAbstractTableModel(parent) {}
CIncompatibleFilesModel::~CIncompatibleFilesModel() = default;

int CIncompatibleFilesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_files.size());
}
int CIncompatibleFilesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

// m_files and m_checked run in parallel: index n in both is the same row, and both are indexed
// without further checks after the row test.
QVariant CIncompatibleFilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const CDBItemFile& f = *m_files[index.row()];
  if (index.column() == kCheck && role == Qt::CheckStateRole)
    return m_checked[index.row()] ? Qt::Checked : Qt::Unchecked;
  // Duration and size sort as numbers, because as text "10" would come before "9". The title, type
  // and path columns fall through to their display text below.
  if (role == Qt::UserRole) {  // the value the proxy sorts on
    switch (index.column()) {
      case kCheck: return m_checked[index.row()] ? 1 : 0;
      case kDuration: return QVariant::fromValue<qlonglong>(f.Duration);
      case kSize: return QVariant::fromValue<qlonglong>(f.FileSize);
      default: break;
    }
  }
  if (index.column() == kThumbnail && role == Qt::DecorationRole && m_pictures) {
    const QImage picture = m_pictures->Picture({f.ID, f.ThumbnailID, f.Type, f.Subtype}, QSize(kPictureSide, kPictureSide));
    if (picture.isNull()) return {};  // being read: PicturesArrived shows it
    // Fits the picture into the 16 by 16 square without distortion: 64 by 48 becomes 16 by 12.
    return picture.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  if (role != Qt::DisplayRole && role != Qt::UserRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case kTitle: return QString::fromStdString(f.Title);
    case kType: return ContainerText(f);  // as the item list names it
    // Images show no duration, though the sort role above still returns the stored value.
    case kDuration: return f.Type == 12 ? QString() : FormatDuration(f.Duration);
    case kSize: return FormatSize(f.FileSize);
    case kPath: return QString::fromStdString(f.Path);
    default: return {};
  }
}

bool CIncompatibleFilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != kCheck || role != Qt::CheckStateRole) return false;
  // Only Qt::Checked sets the tick; every other value clears it.
  m_checked[index.row()] = value.toInt() == Qt::Checked;
  // Qt::UserRole is named as well because the check column sorts on it. The dialog also listens to
  // this signal to enable its buttons.
  Q_EMIT dataChanged(index, index, {Qt::CheckStateRole, Qt::UserRole});
  return true;
}

Qt::ItemFlags CIncompatibleFilesModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // Without this flag the view would draw the box but not let the user change it.
  if (index.isValid() && index.column() == kCheck) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant CIncompatibleFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kTitle: return CMsg(kTitleText).Text();
    case kType: return CMsg(kTypeText).Text();
    case kDuration: return CMsg(kDurationText).Text();
    case kSize: return CMsg(kSizeText).Text();
    case kPath: return CMsg(kPathText).Text();
    // The check and thumbnail columns have no caption.
    default: return QString();
  }
}

// Refreshes the whole column, whichever picture arrived. The test is needed because the last row
// of an empty list would be -1.
void CIncompatibleFilesModel::PicturesArrived() {
  if (!m_files.empty()) Q_EMIT dataChanged(index(0, kThumbnail), index(rowCount() - 1, kThumbnail), {Qt::DecorationRole});
}

// Takes over the files and clears all ticks. Both lists change between the begin and end calls, so
// a view never reads them at different lengths.
void CIncompatibleFilesModel::Reset(FileList files) {
  beginResetModel();
  m_files = std::move(files);
  m_checked.assign(m_files.size(), false);
  endResetModel();
}

// Sends one signal for the whole column instead of one per row, so the buttons are updated once.
void CIncompatibleFilesModel::SetAllChecked(bool checked) {
  if (m_files.empty()) return;
  m_checked.assign(m_files.size(), checked);
  Q_EMIT dataChanged(index(0, kCheck), index(rowCount() - 1, kCheck), {Qt::CheckStateRole, Qt::UserRole});
}

int CIncompatibleFilesModel::CheckedCount() const {
  return static_cast<int>(std::count(m_checked.begin(), m_checked.end(), true));
}

// Builds the controls, then fills the device list, then connects the filters. Nothing here calls
// Refill, so the table is empty until a device is chosen or a filter is clicked.
CDlgIncompatibleFiles::CDlgIncompatibleFiles(CDevices& devices, QWidget* parent)
    : CMyXTResizeDialog(parent),
      m_devices(devices),
      m_pictures(new CThumbnailCache(this)),
      m_model(this),
      m_device(new QComboBox(this)),
      m_video(new QCheckBox(CMsg(Label(kVideo)), this)),
      m_photo(new QCheckBox(CMsg(Label(kPhoto)), this)),
      m_music(new QCheckBox(CMsg(Label(kMusic)), this)),
      m_untranscoded(new QCheckBox(CMsg(Label(kUntranscoded)), this)),
      m_thumbnails(new QCheckBox(CMsg(Label(kThumbnails)), this)),
      m_view(new QTreeView(this)),
      m_checkAll(new QPushButton(CMsg(Label(kCheckAll)), this)),
      m_uncheckAll(new QPushButton(CMsg(Label(kUncheckAll)), this)),
      m_information(new QPushButton(CMsg(Label(kInformation)), this)),
      m_start(new QPushButton(CMsg(Label(kStart)), this)) {
  setObjectName(QStringLiteral("DlgIncompatibleFiles"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  auto* heading = new CDialogHeading(this, CMsg(kHeadingTitle), CMsg(kHeadingText));
  heading->SetBuiltInPicture(kPicture);
  m_device->setObjectName(QStringLiteral("device"));
  m_model.SetPictures(m_pictures);
  // A picture not yet read leaves its cell empty; this signal makes the view ask for it again.
  connect(m_pictures, &CThumbnailCache::PictureReady, &m_model, &CIncompatibleFilesModel::PicturesArrived);
  auto* proxy = new QSortFilterProxyModel(this);
  proxy->setSourceModel(&m_model);
  // Sorts on the raw values that the model gives for this role, not on the formatted text.
  proxy->setSortRole(Qt::UserRole);
  m_view->setObjectName(QStringLiteral("files"));
  m_view->setModel(proxy);
  m_view->setRootIsDecorated(false);
  m_view->setSortingEnabled(true);
  // No sort column at first, so files appear in the order Refill listed them until a header is
  // clicked.
  m_view->sortByColumn(-1, Qt::AscendingOrder);
  m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  QHeaderView* header = m_view->header();
  header->resizeSection(CIncompatibleFilesModel::kCheck, 28);
  header->resizeSection(CIncompatibleFilesModel::kThumbnail, 16);
  header->resizeSection(CIncompatibleFilesModel::kTitle, 250);
  for (int c : {CIncompatibleFilesModel::kType, CIncompatibleFilesModel::kDuration})
    header->resizeSection(c, 80);
  header->resizeSection(CIncompatibleFilesModel::kSize, 96);
  header->setStretchLastSection(true);
  CMyReportPaintManager::Install(m_view);
  m_untranscoded->setChecked(true);
  m_start->setDefault(true);
  m_start->setObjectName(QStringLiteral("start"));

  auto* kinds = new QGridLayout;
  kinds->addWidget(new QLabel(CMsg(Label(kDevice)), this), 0, 0);
  kinds->addWidget(m_device, 0, 1, 1, 4);
  kinds->addWidget(m_video, 1, 1);
  kinds->addWidget(m_photo, 1, 2);
  kinds->addWidget(m_music, 1, 3);
  kinds->addWidget(m_untranscoded, 1, 4, Qt::AlignRight);
  kinds->setColumnStretch(4, 1);
  auto* separator = CDialogButtons::Separator(this);
  auto* cancel = new QPushButton(CMsg(335), this);
  auto* help = new QPushButton(tr("Help"), this);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_checkAll);
  bottom->addWidget(m_uncheckAll);
  bottom->addWidget(m_thumbnails);
  bottom->addStretch(1);
  bottom->addWidget(m_information);
  bottom->addWidget(m_start);
  bottom->addWidget(cancel);
  bottom->addWidget(help);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addLayout(kinds);
  layout->addWidget(m_view, 1);
  layout->addWidget(separator);
  layout->addLayout(bottom);
  resize(820, 480);
  AutoLoadPlacement(QStringLiteral("DlgIncompatibleFiles"));

  CDeviceChoiceList::Fill(m_device, m_devices, m_deviceRows);
  // activated is sent for the user's choice, not for a change made by code, which is why
  // SelectDevice calls Refill itself.
  connect(m_device, &QComboBox::activated, this, &CDlgIncompatibleFiles::Refill);
  for (QCheckBox* box : {m_video, m_photo, m_music, m_untranscoded})
    connect(box, &QCheckBox::clicked, this, &CDlgIncompatibleFiles::Refill);
  connect(m_checkAll, &QPushButton::clicked, this, [this] { m_model.SetAllChecked(true); });
  connect(m_uncheckAll, &QPushButton::clicked, this, [this] { m_model.SetAllChecked(false); });
  connect(m_information, &QPushButton::clicked, this, &CDlgIncompatibleFiles::OnFileInformation);
  connect(m_start, &QPushButton::clicked, this, &CDlgIncompatibleFiles::accept);
  connect(cancel, &QPushButton::clicked, this, &CDlgIncompatibleFiles::reject);
  connect(help, &QPushButton::clicked, this, [] { ShowHelp(kHelpContext); });
  new QShortcut(QKeySequence::HelpContents, this, [] { ShowHelp(kHelpContext); });
  // Ticks reach the buttons through dataChanged, and a new list through modelReset.
  connect(&m_model, &QAbstractItemModel::dataChanged, this, &CDlgIncompatibleFiles::UpdateButtons);
  connect(&m_model, &QAbstractItemModel::modelReset, this, &CDlgIncompatibleFiles::UpdateButtons);
  connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CDlgIncompatibleFiles::UpdateButtons);
  // Sets the first state, as no signal has come yet.
  UpdateButtons();
}

CDlgIncompatibleFiles::~CDlgIncompatibleFiles() = default;

// False when the device is not in the list; the table then stays as it was.
bool CDlgIncompatibleFiles::SelectDevice(int64_t deviceId) {
  if (!CDeviceChoiceList::Select(m_device, deviceId)) return false;
  Refill();
  return true;
}

// Selection and ticks are separate: file information needs exactly one selected row, while Start
// and the thumbnails box need at least one ticked row.
void CDlgIncompatibleFiles::UpdateButtons() {
  m_information->setEnabled(m_view->selectionModel()->selectedRows().size() == 1);
  const bool ticked = m_model.CheckedCount() > 0;
  m_start->setEnabled(ticked);
  m_thumbnails->setEnabled(ticked);
}

void CDlgIncompatibleFiles::Refill() {
  // Emptied first, so that an early return below does not leave files listed for another device or
  // filter.
  m_model.Reset({});
  const int64_t id = CDeviceChoiceList::SelectedId(m_device);
  const bool video = m_video->isChecked(), photo = m_photo->isChecked(), music = m_music->isChecked();
  if ((!video && !photo && !music) || id <= 0) return;
  std::unique_ptr<CDBDevice> device = m_devices.GetDeviceDB(id);
  if (!device) return;
  // Loaded before the job starts, so that the device handed to the format searches already carries
  // its definition.
  if (!device->Definition) device->Definition = m_devices.GetDeviceDefinition(device->DeviceDefinition);
  const bool only = m_untranscoded->isChecked();
  CIncompatibleFilesModel::FileList listed;
  RunWorkerJob(this, CMsg(Label(kStart)), [&] {
    CDB* db = CDB::GetDB(false);
    // The job's result is not looked at: with no open database `listed` stays empty, and so does
    // the table.
    if (!db || !db->IsOpen()) return false;
    CDB::FileList files;
    db->GetItemsFiles(files, video, music, photo);
    // Matching files move into `listed`; the others are freed with `files` when the job ends.
    for (auto& file : files)
      if (file && IsIncompatible(*file, *device, m_devices, only)) listed.push_back(std::move(file));
    return true;
  });
  // Done after the job rather than inside it, because a model shown in a view may only be changed
  // on the GUI thread.
  m_model.Reset(std::move(listed));
}

void CDlgIncompatibleFiles::OnFileInformation() {
  const QModelIndexList rows = m_view->selectionModel()->selectedRows();
  if (rows.size() != 1) return;
  const auto* proxy = static_cast<QSortFilterProxyModel*>(m_view->model());
  // The selected row belongs to the proxy and has to be mapped; used directly, it would pick
  // another file once the table is sorted.
  CDlgGetFileInformation dialog(m_model.File(proxy->mapToSource(rows.front()).row()), this);
  dialog.exec();
}

void CDlgIncompatibleFiles::accept() {
  const int64_t id = CDeviceChoiceList::SelectedId(m_device);
  // Without a chosen device the dialog stays open and nothing is queued.
  if (id <= 0) return;
  std::unique_ptr<CDBDevice> device = m_devices.GetDeviceDB(id);
  // If the chosen device can no longer be read, nothing is queued but the dialog still closes.
  if (device) {
    if (!device->Definition) device->Definition = m_devices.GetDeviceDefinition(device->DeviceDefinition);
    std::vector<const CDBItemFile*> ticked;
    // Walks the model's own rows, so sorting does not matter. Files without a positive ID are
    // passed over. The pointers refer to files owned by the model and hold only until its next
    // Reset.
    for (int row = 0; row < m_model.rowCount(); ++row)
      if (m_model.IsChecked(row) && m_model.File(row).ID > 0) ticked.push_back(&m_model.File(row));
    const bool thumbnails = m_thumbnails->isChecked();
    RunWorkerJob(this, CMsg(Label(kStart)), [&] {
      // One request serves all files: the device is set once and only FileID changes per file. The
      // same transcoder is reused as well.
      CDBForcedFile forced;
      forced.DeviceID = device->ID;
      CTranscoder transcoder(false, nullptr);
      for (const CDBItemFile* file : ticked) {
        forced.FileID = file->ID;
        CDBFuncs::QueueAutoTranscode(*file, *device, forced, &transcoder, &m_devices);
        // Image preparation follows queueing, and only when the thumbnails box was ticked; the box
        // is read before the job because widgets belong to the GUI thread.
        if (thumbnails) CDBFuncs::PrepareImageForDevice(*file, *device, &forced, &transcoder, &m_devices);
      }
      return true;
    });
  }
  // The base class closes the dialog, after the queueing job has returned.
  CMyXTResizeDialog::accept();
}
