/*
 * Shows files by title beside a choice of device, and turns what remains at OK into plain values.
 * Each row carries its file ID as item data, so the list widget itself is the working copy: rows
 * the user removes are gone when accept() reads the IDs back. The device, IDs and options reach
 * the members only in accept(), so the getters and ForcedFile() are meaningful only after an
 * accepted dialog.
 */
#include "manager/dialogs/DlgTranscodeFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "manager/dialogs/DeviceChoiceList.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DialogHeading.h"
#include "manager/dialogs/DialogLabels.h"
#include "manager/shell/Msg.h"
#include "manager/shell/MyXTPEditListBox.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WindowHelpers.h"

namespace {
constexpr int kPicture = 185;
enum EText { kNoDevice = 441, kHeadingTitle = 448, kHeadingText = 449, kListCaption = 450, kRemove = 451, kNoFiles = 452 };
enum ELabel { kDevice = 1, kNative, kRetranscode };
int Label(int n) { return vxm::dialog::Label(CDlgTranscodeFiles::kDialogId, n); }

void ShowError(QWidget* parent, int text) {
  ThePrompt().Ask(CPromptRequest::Error(parent, CMsg(text), QString(), true));
}
}  // namespace

// Looks up one title per ID and keeps the input order. Without an open database the files are
// still listed, with empty titles, so the result holds an entry for each ID above 0. For {7, 0, 9}
// it returns entries for 7 and 9.
std::vector<CDlgTranscodeFiles::SFile> CDlgTranscodeFiles::Titled(const std::vector<int64_t>& fileIds) {
  std::vector<SFile> files;
  files.reserve(fileIds.size());
  CDB* db = CDB::GetDB(false);
  for (const int64_t id : fileIds) {
    if (id <= 0) continue;
    std::string path, title;
    if (db && db->IsOpen()) db->GetFilePathAndTitle(id, path, title);
    files.push_back({id, std::move(title)});
  }
  return files;
}

// Delegates to the other constructor, so the titles are read and the rows built before the body
// runs; clearing the caller's vector any earlier would leave nothing to list.
CDlgTranscodeFiles::CDlgTranscodeFiles(std::vector<int64_t>& fileIds, const CDevices& devices, QWidget* parent)
    : CDlgTranscodeFiles(Titled(fileIds), devices, parent) {
  fileIds.clear();
}

CDlgTranscodeFiles::CDlgTranscodeFiles(const std::vector<SFile>& files, const CDevices& devices, QWidget* parent)
    : QDialog(parent),
      m_list(new CMyXTPEditListBox(this)),
      m_deviceBox(new QComboBox(this)),
      m_nativeCheck(new QCheckBox(CMsg(Label(kNative)), this)),
      m_retranscodeCheck(new QCheckBox(CMsg(Label(kRetranscode)), this)) {
  setObjectName(QStringLiteral("DlgTranscodeFiles"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  auto* heading = new CDialogHeading(this, CMsg(kHeadingTitle), CMsg(kHeadingText));
  heading->SetBuiltInPicture(kPicture);
  m_list->setObjectName(QStringLiteral("files"));
  m_list->SetCaption(CMsg(kListCaption));
  m_list->Button(CMyXTPEditListBox::kNew)->hide();
  m_list->Button(CMyXTPEditListBox::kDelete)->setText(CMsg(kRemove));
  m_deviceBox->setObjectName(QStringLiteral("device"));
  m_nativeCheck->setObjectName(QStringLiteral("transcodeNative"));
  m_retranscodeCheck->setObjectName(QStringLiteral("retranscode"));
  auto* form = new QFormLayout;
  form->addRow(CMsg(Label(kDevice)), m_deviceBox);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addSpacing(6);
  layout->addWidget(m_list, 1);
  layout->addLayout(form);
  layout->addWidget(m_nativeCheck);
  layout->addWidget(m_retranscodeCheck);
  layout->addWidget(buttons);
  resize(600, 440);

  // The combo's device rows are kept in m_deviceRows, which lives as long as the dialog.
  CDeviceChoiceList::Fill(m_deviceBox, devices, m_deviceRows);
  QListWidget* list = m_list->List();
  list->setUniformItemSizes(true);  // thousands of rows are laid out at once
  for (const SFile& file : files) {
    auto* entry = new QListWidgetItem(QString::fromStdString(file.title));
    // The ID must sit under Qt::UserRole as a 64-bit value, since accept() reads it from that
    // role; the visible title is never used to find the file.
    entry->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(file.id));
    list->addItem(entry);
  }
}

// Defined here because the header only forward-declares CDBDevice, and destroying the unique_ptr
// rows needs the complete type.
CDlgTranscodeFiles::~CDlgTranscodeFiles() = default;

void CDlgTranscodeFiles::accept() {
  // Starts from "no device" so that a choice from an earlier OK doesn't survive a refused one.
  m_device = -1;
  const int64_t device = CDeviceChoiceList::SelectedId(m_deviceBox);
  if (device <= 0) return ShowError(this, kNoDevice);
  m_device = device;
  QListWidget* list = m_list->List();
  if (list->count() == 0) return ShowError(this, kNoFiles);
  // Rebuilt from the rows on each OK, in list order, so a second attempt doesn't append to the
  // first.
  m_files.clear();
  for (int row = 0; row < list->count(); ++row) {
    const int64_t id = list->item(row)->data(Qt::UserRole).toLongLong();
    if (id > 0) m_files.push_back(id);
  }
  m_native = m_nativeCheck->isChecked();
  m_retranscode = m_retranscodeCheck->isChecked();
  QDialog::accept();
}

// FileID is left at its default for the caller to set. QueueOnly is set whatever the user chose;
// the other two flags mirror the check boxes as they were at OK.
CDBForcedFile CDlgTranscodeFiles::ForcedFile() const {
  CDBForcedFile forced;
  forced.DeviceID = m_device;
  forced.QueueOnly = true;
  forced.TranscodeNative = m_native;
  forced.Retranscode = m_retranscode;
  return forced;
}
