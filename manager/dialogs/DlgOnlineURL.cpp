/*
 * Lets the user enter or edit an online address with its details, holding back OK until a new or
 * altered address has been tested. OnTestURL probes the text; when that finds no media, it
 * downloads the address, reads it as a playlist and probes the entry picked from it. A successful
 * test enables the detail fields, and accept copies them into the caller's item. The probe fills
 * that same item, so its Type can change with each test until accept sets it.
 */
#include "manager/dialogs/DlgOnlineURL.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFile.h"
#include "kit/Downloader.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogHeading.h"
#include "manager/dialogs/DialogLabels.h"
#include "manager/dialogs/DlgOnlineURLTest.h"
#include "manager/dialogs/OnlineURLProbe.h"
#include "manager/dialogs/OnlineURLReferences.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WindowHelpers.h"
#include "manager/shell/WorkerJob.h"

namespace {

constexpr int kPicture = 257;
constexpr int kTypeOnlineUrl = 50;
constexpr int kSubtypeOnlineUrl = 18;
enum EText {
  kUntitled = 344, kEmptyName = 291, kEditCaption = 417, kAddCaption = 418, kHeadingText = 420, kEmptyURL = 421,
  kURLExists = 422, kTooShort = 423, kUnreadable = 424, kNoTimeInTime = 723
};

int Label(int n) { return vxm::dialog::Label(CDlgOnlineURL::kDialogId, n); }

void ShowError(QWidget* parent, int text, const QString& content = QString()) {
  ThePrompt().Ask(CPromptRequest::Error(parent, CMsg(text), content, true));
}

QString Normalise(QString url) {
  url = CDlgOnlineURL::AddScheme(url);
  if (url.indexOf(QLatin1String("MSWMExt=.asf"), 1) > 0) url.replace(QLatin1String("http:"), QLatin1String("mmsh:"));
  if (url.startsWith(QLatin1String("mms://"), Qt::CaseInsensitive))
    url.replace(QLatin1String("mms://"), QLatin1String("mmsh://"));
  return url;
}

// Online addresses are compared ignoring case, unlike file paths.
bool URLExists(const std::string& url) {
  // No open database counts as not found, so accept goes on without a duplicate check.
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) return false;
  CDBStatement st(db->Handle(), "SELECT ID FROM Files WHERE Path=?1 COLLATE NOCASE LIMIT 1");
  st.BindText(1, url);
  return st.Step() == SQLITE_ROW;
}

}  // namespace

CDlgOnlineURL::CDlgOnlineURL(CDBItemFile& item, QWidget* parent)
    : QDialog(parent),
      m_item(item),
      m_heading(new CDialogHeading(this, CMsg(kEditCaption), CMsg(kHeadingText))),
      m_url(new QLineEdit(this)),
      m_test(new QPushButton(CMsg(Label(2)), this)),
      m_title(new QLineEdit(this)),
      m_description(new QLineEdit(this)),
      m_rating(new QComboBox(this)) {
  setObjectName(QStringLiteral("DlgOnlineURL"));
  setWindowTitle(CMsg(item.ID > 0 ? kEditCaption : kAddCaption));
  RunTestDialog = [](CDlgOnlineURLTest& dialog) { return dialog.exec(); };
  if (!m_heading->SetThumbnail(item.ThumbnailID)) m_heading->SetBuiltInPicture(kPicture);
  m_heading->Picture()->SetReadOnly(false);
  m_heading->RememberPicture();
  m_url->setObjectName(QStringLiteral("url"));
  m_test->setObjectName(QStringLiteral("testURL"));
  m_title->setObjectName(QStringLiteral("title"));
  m_description->setObjectName(QStringLiteral("description"));
  m_rating->setObjectName(QStringLiteral("rating"));

  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  m_ok = buttons->button(QDialogButtonBox::Ok);
  auto* urlRow = new QHBoxLayout;
  urlRow->addWidget(m_url, 1);
  urlRow->addWidget(m_test);
  auto* form = new QFormLayout;
  form->addRow(CMsg(Label(1)), urlRow);
  form->addRow(CMsg(Label(3)), m_title);
  form->addRow(CMsg(Label(4)), m_description);
  form->addRow(CMsg(Label(5)), m_rating);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_heading);
  layout->addSpacing(6);
  layout->addLayout(form);
  layout->addStretch(1);
  layout->addWidget(buttons);
  setMinimumWidth(520);

  m_url->setText(QString::fromStdString(item.Path));
  m_title->setText(item.Title.empty() ? CMsg(kUntitled).Text() : QString::fromStdString(item.Title));
  m_description->setText(QString::fromStdString(item.Description));
  CGUIFuncs::FillComboParentalRatings(m_rating);
  // The combo box must be filled before this, since clamp needs an upper bound of at least 0. With
  // five entries a stored 7 shows as 4 and a stored -1 as 0.
  m_rating->setCurrentIndex(std::clamp(item.Parental, 0, m_rating->count() - 1));
  // The start values are read back from the widgets, not from the item, so the untitled
  // placeholder or a clamped rating does not count as an edit in accept.
  m_startURL = m_url->text();
  m_startTitle = m_title->text();
  m_startDescription = m_description->text();
  m_startRating = m_rating->currentIndex();
  // A new item (ID 0 or below) starts with OK disabled. The signals are connected after the boxes
  // are filled, since setText would otherwise run OnChangeURL and disable the fields of an
  // existing item too.
  EnableFields(item.ID > 0);
  connect(m_url, &QLineEdit::textChanged, this, &CDlgOnlineURL::OnChangeURL);
  connect(m_test, &QPushButton::clicked, this, &CDlgOnlineURL::OnTestURL);
}

CDlgOnlineURL::~CDlgOnlineURL() = default;

QString CDlgOnlineURL::AddScheme(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.size() > 7 && trimmed.indexOf(QLatin1String("://"), 1) < 0) return QStringLiteral("http://") + trimmed;
  return trimmed;
}

void CDlgOnlineURL::EnableFields(bool enable) {
  for (QWidget* w : {static_cast<QWidget*>(m_ok), static_cast<QWidget*>(m_title),
                     static_cast<QWidget*>(m_description), static_cast<QWidget*>(m_rating)})
    w->setEnabled(enable);
}

void CDlgOnlineURL::OnChangeURL() {
  EnableFields(false);
  const QString text = m_url->text();
  const QString fixed = AddScheme(text);
  // Comparing with the trimmed text keeps blanks alone from rewriting the box while the user
  // types. Signals are blocked because setText would call this slot again.
  if (fixed != text.trimmed()) {
    const QSignalBlocker block(m_url);
    m_url->setText(fixed);
  }
}

QString CDlgOnlineURL::CheckURL(const QString& url, CDBItemFile& item, QWidget* window,
                                const CFFmpegHelper::SURLProbeLimits& limits, bool* cancelled) {
  // This path leaves both `item` and `*cancelled` as they were, so a caller that reads them
  // afterwards must set them beforehand.
  if (url.size() <= 6) {
    ShowError(window, kTooShort);
    return url;
  }
  const QString probed = Normalise(url);
  COnlineURLProbe probe(limits);
  const COnlineURLProbe::EOutcome outcome = probe.Run(probed.toStdString(), item, window);
  if (outcome != COnlineURLProbe::kFinished) item.Type = 0;
  if (outcome == COnlineURLProbe::kTimedOut) ShowError(window, kNoTimeInTime, probed);
  if (cancelled) *cancelled = outcome == COnlineURLProbe::kCancelled;
  return probed;
}

QString CDlgOnlineURL::DownloadURL(const QString& url) {
  std::string path;
  const std::string address = url.toStdString();
  // Reference files are small: the probe's limits hold for them too.
  CDownloadLimits limits;
  limits.connect_timeout_ms = m_limits.ioTimeoutMs;
  // Whole seconds, at least 1: 2500 ms gives 2, and 400 ms would become 0 without the max.
  limits.low_speed_seconds = std::max(1, m_limits.ioTimeoutMs / 1000);
  limits.deadline_ms = m_limits.limitMs;
  limits.max_bytes = static_cast<size_t>(m_limits.probeBytes);
  RunWorkerJob(this, CMsg(791), [&] {
    path = CDBFuncs::DoDownload(address, std::string(), limits, nullptr);
    return !path.empty();
  });
  return QString::fromStdString(path);
}

void CDlgOnlineURL::ParsePlaylistASX(const std::string& path) {
  std::string title;
  std::string description = m_description->text().toStdString();
  // The parser receives the description already in the box, but its result is shown only when the
  // box is empty, so typed text is kept. The title is replaced whenever the file parses.
  if (!COnlineURLReferences::ParseASX(path, m_candidates, title, description)) return;
  m_title->setText(QString::fromStdString(title));
  if (m_description->text().isEmpty()) m_description->setText(QString::fromStdString(description));
}

void CDlgOnlineURL::ParsePlaylistINI(const std::string& path) {
  COnlineURLReferences::ParseINI(path, m_testedURL.toStdString(), m_candidates);
}

void CDlgOnlineURL::ParsePlaylistWPL(const std::string& path) {
  std::string title;
  if (COnlineURLReferences::ParseWPL(path, m_candidates, title)) m_title->setText(QString::fromStdString(title));
}

void CDlgOnlineURL::ParsePlaylistM3U(const std::string& path) { COnlineURLReferences::ParseM3U(path, m_candidates); }

void CDlgOnlineURL::ReadReferences(const QString& file) {
  const std::string path = file.toStdString();
  // The formats are tried in this order until one yields an address, so the list must be empty on
  // entry. The file is deleted whatever the outcome, so `file` has to be a temporary one.
  if (m_candidates.empty()) ParsePlaylistASX(path);
  if (m_candidates.empty()) ParsePlaylistINI(path);
  if (m_candidates.empty()) ParsePlaylistWPL(path);
  if (m_candidates.empty()) ParsePlaylistM3U(path);
  QFile::remove(file);
}

void CDlgOnlineURL::OnTestURL() {
  // Candidates of an earlier test must go, or ReadReferences would skip its parsers and the old
  // addresses would be offered.
  m_candidates.clear();
  const QString text = m_url->text();
  // A failed probe leaves Type 0 in the caller's item; this value undoes that after a cancel or
  // when nothing playable is found.
  const int typeBefore = m_item.Type;
  m_test->setEnabled(false);
  bool cancelled = false;
  m_testedURL = CheckURL(text, m_item, this, m_limits, &cancelled);
  if (cancelled) {  // the user stopped the test: nothing more is tried
    m_item.Type = typeBefore;
    m_test->setEnabled(true);
    return;
  }
  const bool direct = !m_testedURL.isEmpty() && m_item.Type != 0;
  if (direct) {
    const QSignalBlocker block(m_url);
    m_url->setText(m_testedURL);
  } else if (text.size() > 6) {
    const QString file = DownloadURL(m_testedURL);
    if (!file.isEmpty()) ReadReferences(file);
    if (!m_candidates.empty()) {
      CDlgOnlineURLTest test(m_candidates, this);
      test.SetProbeLimits(m_limits);
      if (RunTestDialog(test) != QDialog::Accepted) {
        m_test->setEnabled(true);
        return;
      }
      // The chosen address comes as the playlist lists it, so it is probed again here: this fills
      // m_item and gives m_testedURL the normalised form.
      m_testedURL = CheckURL(test.ChosenURL(), m_item, this, m_limits);
      if (m_item.Type != 0) {
        const QSignalBlocker block(m_url);
        m_url->setText(m_testedURL);
      }
    }
  }
  m_test->setEnabled(true);
  if (m_item.Type != 0) {
    EnableFields(true);
    return;
  }
  // A text too short was refused already; it probed nothing.
  if (text.size() > 6) ShowError(this, kUnreadable, m_testedURL);
  m_item.Type = typeBefore;
}

void CDlgOnlineURL::accept() {
  QString url = m_url->text();
  const QString title = m_title->text();
  if (url.isEmpty()) return ShowError(this, kEmptyURL);
  if (title.isEmpty()) return ShowError(this, kEmptyName);
  url = AddScheme(url);
  // Only a new item is checked, since an existing one would find its own row. The refusals come
  // before the first write to the item below.
  if (m_item.ID <= 0 && URLExists(url.toStdString()))
    return ShowError(this, kURLExists, url);
  m_item.Type = kTypeOnlineUrl;
  m_item.Subtype = kSubtypeOnlineUrl;
  m_item.Path = url.toStdString();
  m_item.Title = m_item.SortTitle = title.toStdString();
  m_item.Description = m_description->text().toStdString();
  m_item.Parental = m_rating->currentIndex();
  m_changed = url != m_startURL || title != m_startTitle || m_description->text() != m_startDescription ||
              m_item.Parental != m_startRating;
  // This is a statement of its own because, as a further term of the || chain above, it would not
  // be called once a text had changed.
  if (m_heading->StoreChangedPicture(m_item)) m_changed = true;
  QDialog::accept();
}
