/*
 * Edits the transcoding limits and clears the transcoder's output folder. OnCreate fills the
 * controls from the configuration database and keeps the folder path; OnKillActive checks the
 * numbers before the page is left, so OnApply can convert them without checking again. A stored
 * limit of 0 means none, both when read and when written. Sizing and deleting work on copies of
 * the path through static functions, so the workers touch no widget.
 */
#include "manager/dialogs/PPOptionsTranscoding.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimeEdit>

#include <filesystem>
#include <system_error>

#include "core/db/DBConfig.h"
#include "core/db/DBStatement.h"
#include "core/library/TranscodedOutputs.h"
#include "manager/shell/DisplayFormat.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/OleTime.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WorkerJob.h"

namespace {

using namespace vxm::prompt;
constexpr int kSizeOutOfBounds = 648;
constexpr int kAgeOutOfBounds = 649;
constexpr int kAskDeleteAll = 650;
constexpr int kSizeCaption = 651;
constexpr int kAskDeleteThumbnails = 652;
// Upper bounds that OnKillActive accepts for a ticked limit. The lower bound is 1, because 0 is
// what OnApply stores for an unticked one.
constexpr int kMaxSizeGiB = 9999;
constexpr int kMaxAgeDays = 120;
constexpr std::string_view kThumbnailSuffix = ".vxmt";

// Blanks around the number are allowed: " 50 " gives 50. Empty text, "12x" or a number too large
// for int fails the conversion and counts as out of range.
bool InRange(const QLineEdit* edit, int minimum, int maximum) {
  bool number = false;
  const int value = edit->text().trimmed().toInt(&number);
  return number && value >= minimum && value <= maximum;
}

bool IsThumbnail(const std::string& name) {
  // Without this test a 4-character name would make 4 - 5 wrap round to a huge position, and
  // substr would throw.
  if (name.size() < kThumbnailSuffix.size()) return false;
  const std::string tail = name.substr(name.size() - kThumbnailSuffix.size());
  // Case is ignored, so "ab.VXMT" is a thumbnail too. The suffix is spelled out here again and
  // must stay equal to kThumbnailSuffix, which gives the tail's length.
  return QString::fromStdString(tail).compare(QLatin1String(".vxmt"), Qt::CaseInsensitive) == 0;
}

}  // namespace

CPPOptionsTranscoding::~CPPOptionsTranscoding() = default;

void CPPOptionsTranscoding::OnCreate() {
  int maxSize = 0;
  int maxAge = 0;
  double from = 0;
  double to = 0;
  // With no open database the page still gets its controls: the limits stay 0, their boxes
  // unticked, and m_folder stays empty.
  if (CDBConfig* config = CDBConfig::GetDB(false, false); config && config->IsOpen()) {
    config->GetTranscodingLimits(maxSize, maxAge);
    CDBStatement st(config->Handle(), "SELECT TranscodingHoursFrom, TranscodingHoursTo FROM Config LIMIT 1");
    if (st.Step() == SQLITE_ROW) {
      from = st.ColumnDouble(0);
      to = st.ColumnDouble(1);
    }
    m_folder = config->GetPathToTranscoding();
  }
  LimitSize = new QCheckBox(CMsg(48170), this);
  LimitSize->setChecked(maxSize > 0);
  // An unlimited value shows as 0, so ticking the box without typing a number is refused by
  // OnKillActive (0 < 1).
  MaxSize = new QLineEdit(QString::number(maxSize), this);
  LimitAge = new QCheckBox(CMsg(48172), this);
  LimitAge->setChecked(maxAge > 0);
  MaxAge = new QLineEdit(QString::number(maxAge), this);
  for (QLineEdit* edit : {MaxSize, MaxAge}) edit->setMaximumWidth(70);
  SizeText = new QLabel(this);
  SizeText->setTextFormat(Qt::RichText);
  auto* deleteAll = new QPushButton(CMsg(48174), this);
  auto* deleteThumbs = new QPushButton(CMsg(48175), this);
  LimitHours = new QCheckBox(CMsg(48176), this);
  From = new QTimeEdit(this);
  To = new QTimeEdit(this);
  CGUIFuncs::SetTimeFormatWithoutSeconds(From);
  CGUIFuncs::SetTimeFormatWithoutSeconds(To);
  // A 0 in either column means that no hours are set; the pickers then keep their initial times.
  const bool hours = from != 0 && to != 0;
  LimitHours->setChecked(hours);
  if (hours) {
    From->setTime(OleTimeOfDay(from));
    To->setTime(OleTimeOfDay(to));
  }
  // Called directly because the timeChanged connections are made only further down.
  CGUIFuncs::AdjustEqualTimes(From, To);

  auto* grid = new QGridLayout(this);
  grid->addWidget(LimitSize, 0, 0);
  grid->addWidget(MaxSize, 0, 1);
  grid->addWidget(new QLabel(CMsg(48171), this), 0, 2);
  grid->addWidget(LimitAge, 1, 0);
  grid->addWidget(MaxAge, 1, 1);
  grid->addWidget(new QLabel(CMsg(48173), this), 1, 2);
  grid->addWidget(SizeText, 2, 0, 1, 4);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(deleteAll);
  buttons->addWidget(deleteThumbs);
  buttons->addStretch(1);
  grid->addLayout(buttons, 3, 0, 1, 4);
  grid->addWidget(LimitHours, 4, 0, 1, 4);
  auto* times = new QHBoxLayout;
  times->addWidget(From);
  times->addWidget(new QLabel(CMsg(48177), this));
  times->addWidget(To);
  times->addStretch(1);
  grid->addLayout(times, 5, 0, 1, 4);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(6, 1);

  // The clicked signal does not fire for the setChecked calls above, hence the explicit
  // ApplyEnableRules at the end.
  for (QCheckBox* box : {LimitSize, LimitAge, LimitHours})
    connect(box, &QCheckBox::clicked, this, &CPPOptionsTranscoding::ApplyEnableRules);
  for (QTimeEdit* picker : {From, To})
    connect(picker, &QTimeEdit::timeChanged, this, [this] { CGUIFuncs::AdjustEqualTimes(From, To); });
  connect(deleteAll, &QPushButton::clicked, this, &CPPOptionsTranscoding::OnDeleteTranscoded);
  connect(deleteThumbs, &QPushButton::clicked, this, &CPPOptionsTranscoding::OnDeleteThumbnails);
  ApplyEnableRules();
}

void CPPOptionsTranscoding::ApplyEnableRules() {
  MaxSize->setEnabled(LimitSize->isChecked());
  MaxAge->setEnabled(LimitAge->isChecked());
  From->setEnabled(LimitHours->isChecked());
  To->setEnabled(LimitHours->isChecked());
}

// The sheet calls this after OnCreate, so m_folder and SizeText are already set.
void CPPOptionsTranscoding::OnSetActive() { RefreshSize(); }

// Errors are not reported: if the walk fails part-way, the sum reached so far is returned, and a
// folder that can't be opened gives 0.
int64_t CPPOptionsTranscoding::FolderSize(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  int64_t total = 0;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
    std::error_code statError;
    // is_regular_file follows a link to its target, so links need their own test to stay out of
    // the sum.
    if (walk->is_regular_file(statError) && !walk->is_symlink(statError))
      total += static_cast<int64_t>(walk->file_size(statError));
  }
  return total;
}

void CPPOptionsTranscoding::RefreshSize() {
  // The page may be destroyed while the walk runs; the guarded pointer turns null then, and it is
  // tested only on the GUI thread.
  QPointer<CPPOptionsTranscoding> page(this);
  const std::string folder = m_folder;
  QThread* worker = QThread::create([page, folder] {
    const int64_t size = folder.empty() ? 0 : FolderSize(folder);
    // Posting to qApp runs the lambda in the GUI thread's event loop, where the label may be
    // changed.
    QMetaObject::invokeMethod(
        qApp,
        [page, size] {
          if (!page) return;
          page->SizeText->setText(QStringLiteral("%1 <b>%2</b>")
                                      .arg(CMsg(kSizeCaption).Text().toHtmlEscaped(), FormatSize(size).toHtmlEscaped()));
          Q_EMIT page->SizeShown();
        },
        Qt::QueuedConnection);
  });
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

int CPPOptionsTranscoding::DeleteOutputs(const std::string& folder, bool thumbnails) {
  int deleted = 0;
  // An output goes only if its kind equals the flag: with thumbnails false, "a.vxmt" stays. Only
  // deletions that return 0 are counted.
  for (const CTranscodedOutputs::SOutput& output : CTranscodedOutputs::FindAll(folder))
    if (IsThumbnail(output.name) == thumbnails && CTranscodedOutputs::Delete(folder, output) == 0) ++deleted;
  return deleted;
}

void CPPOptionsTranscoding::Delete(int question, bool thumbnails) {
  CPromptRequest request;
  request.parent = this;
  request.mainInstruction = CMsg(question);
  request.mainIcon = kIconQuestion;
  request.commonButtons = kButtonYes | kButtonNo;
  // Any answer but Yes leaves before a job or a new walk starts.
  if (ThePrompt().Ask(request) != kIdYes) return;
  if (!m_folder.empty()) {
    const std::string folder = m_folder;
    RunWorkerJob(this, CMsg(45021), [folder, thumbnails] {
      DeleteOutputs(folder, thumbnails);
      return true;
    });
  }
  RefreshSize();
}

void CPPOptionsTranscoding::OnDeleteTranscoded() { Delete(kAskDeleteAll, false); }
void CPPOptionsTranscoding::OnDeleteThumbnails() { Delete(kAskDeleteThumbnails, true); }

// Only ticked limits are checked, so a leftover bad number beside an unticked box doesn't hold the
// user on the page.
bool CPPOptionsTranscoding::OnKillActive() {
  if (LimitSize->isChecked() && !InRange(MaxSize, 1, kMaxSizeGiB)) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kSizeOutOfBounds), QString(), true));
    return false;
  }
  if (LimitAge->isChecked() && !InRange(MaxAge, 1, kMaxAgeDays)) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kAgeOutOfBounds), QString(), true));
    return false;
  }
  return true;
}

bool CPPOptionsTranscoding::OnApply() {
  CDBConfig* config = CDBConfig::GetDB(false, false);
  // Returning true lets the sheet close although nothing could be stored.
  if (!config || !config->IsOpen()) return true;
  config->SetTranscodingLimits(LimitSize->isChecked() ? MaxSize->text().trimmed().toInt() : 0,
                               LimitAge->isChecked() ? MaxAge->text().trimmed().toInt() : 0);
  // The times are passed even when the box is unticked; the first argument carries the box's
  // state.
  config->SetTranscodingHours(LimitHours->isChecked(), OleTodayAt(From->time()), OleTodayAt(To->time()));
  return true;
}
