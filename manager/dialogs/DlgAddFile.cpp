/*
 * Lets the user pick or type one path and turns it into a new record in the caller's list. exec
 * opens the chooser before the dialog itself shows, and the button inside the edit field opens it
 * again through the same ChooseInitialFile. accept decides what happens to the path. The list is
 * held by reference, so it must outlive the dialog.
 */
#include "manager/dialogs/DlgAddFile.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "core/library/DBItemFile.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogHeader.h"
#include "manager/dialogs/FolderPicture.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WorkerJob.h"

namespace {

constexpr int kWorkingText = 45021;

}  // namespace

CDlgAddFile::CDlgAddFile(std::vector<std::unique_ptr<CDBItemFile>>& files, QWidget* parent)
    : QDialog(parent), m_files(files), m_file(new QLineEdit(this)) {
  setObjectName(QStringLiteral("DlgAddFile"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  // Set here and not in exec, so a caller can put another chooser in between construction and
  // exec.
  ChooseFile = [](QWidget* owner) { return QFileDialog::getOpenFileName(owner); };
  auto* header = new CDialogHeader(this, CMsg(283), CMsg(284));
  header->Picture()->SetPicture(kBuiltInPicture, CFolderPicture::kSide);
  QAction* browse = m_file->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QLineEdit::TrailingPosition);
  connect(browse, &QAction::triggered, this, &CDlgAddFile::ChooseInitialFile);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(CMsg(46498), this));
  row->addWidget(m_file, 1);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addSpacing(6);
  layout->addLayout(row);
  layout->addStretch(1);
  layout->addWidget(buttons);
  resize(460, sizeHint().height());
}

int CDlgAddFile::exec() {
  ChooseInitialFile();
  return QDialog::exec();
}

void CDlgAddFile::ChooseInitialFile() {
  const QString path = ChooseFile ? ChooseFile(this) : QString();
  // A cancelled chooser returns an empty path, which leaves the text already in the field as it
  // was.
  if (!path.isEmpty()) m_file->setText(path);
}

void CDlgAddFile::accept() {
  const QString path = m_file->text();
  if (path.isEmpty()) return QDialog::accept();
  // Any file but a folder; a stalled mount blocks the look, so it runs on a worker.
  bool exists = false;
  // The job captures path and exists by reference, so both must stay alive until it has ended, and
  // exists is read only after the call.
  RunWorkerJob(this, CMsg(kWorkingText), [&] {
    const QFileInfo info(path);
    exists = info.exists() && !info.isDir();
    return exists;
  });
  if (!exists) {
    // Returning without QDialog::accept keeps the dialog open with the path still in the field,
    // ready to be corrected.
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(285), QString(), true));
    return;
  }
  auto file = std::make_unique<CDBItemFile>();
  file->Path = path.toStdString();
  m_files.push_back(std::move(file));
  QDialog::accept();
}
