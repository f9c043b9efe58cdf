/*
 * Shows a read-only text made of the library's description of an item and the ffmpeg report on its
 * file. The constructor builds the controls, fetches the report on a worker through Report, and
 * joins both parts with Compose before the dialog is shown.
 */
#include "manager/dialogs/DlgGetFileInformation.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/info/FFmpegHelper.h"
#include "core/library/DBItemFile.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DialogLabels.h"
#include "manager/shell/Msg.h"
#include "manager/shell/WorkerJob.h"

namespace {

// Runs on the worker thread. The result is empty when the database is not open or has no FFmpeg
// helper; the dialog then shows the library's part alone.
QString Report(const std::string& path) {
  std::string report;
  CDB* db = CDB::GetDB(false);
  if (db && db->IsOpen() && db->FFmpeg()) db->FFmpeg()->GetFileInformation(path, report);
  // A worker of its own: its connection goes with it.
  CDB::CloseDB(false);
  return QString::fromStdString(report);
}

}  // namespace

QString CDlgGetFileInformation::Compose(const CDBItemFile& item, const QString& report) {
  std::string first;
  if (item.Type == 11) first = CDBFuncs::DescribeVideoItem(item);
  if (item.Type == 10) first = CDBFuncs::DescribeAudioItem(item);
  if (item.Type == 12) first = CDBFuncs::DescribeImageItem(item);
  QString text = QString::fromStdString(first) + QStringLiteral("\n\n------------------------\n\n") + report;
  // Turns CRLF line ends from either part into plain newlines.
  text.remove(QLatin1Char('\r'));
  return text;
}

CDlgGetFileInformation::CDlgGetFileInformation(const CDBItemFile& item, QWidget* parent)
    : CMyXTResizeDialog(parent), m_text(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("DlgGetFileInformation"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  m_text->setObjectName(QStringLiteral("text"));
  m_text->setReadOnly(true);
  m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* separator = CDialogButtons::Separator(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgGetFileInformation::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text, 1);
  layout->addWidget(separator);
  layout->addWidget(buttons);
  resize(640, 420);
  AutoLoadPlacement(QStringLiteral("DlgGetFileInformation"));

  // The job fills `report` by reference and the text is set right after, so this relies on
  // RunWorkerJob returning only once the job has ended. The item is not kept after the
  // constructor.
  QString report;
  const std::string path = item.Path;
  RunWorkerJob(parent, CMsg(vxm::dialog::Label(kDialogId, 1)), [&] {
    report = Report(path);
    return true;
  });
  m_text->setPlainText(Compose(item, report));
}

QString CDlgGetFileInformation::Text() const { return m_text->toPlainText(); }
