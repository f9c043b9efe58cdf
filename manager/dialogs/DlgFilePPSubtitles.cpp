/*
 * Shows a video's embedded streams and available subtitles in two combo boxes whose item data are
 * database IDs; the update and delete handlers find their record through the selected ID. OnCreate
 * builds the controls, and Load refills both lists and then runs the two selection handlers, which
 * read the chosen record and fill the edit fields. The embedded list comes from the file object
 * shared with the sheet, so its actions go through ReloadStreams, which refreshes that object
 * before calling Load. The available list has no such copy: Load queries it each time, so its
 * actions call Load directly.
 */
#include "manager/dialogs/DlgFilePPSubtitles.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBSubtitle.h"
#include "manager/dialogs/DlgFilePS.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WorkerJob.h"

namespace {

// The stream type ReloadStreams passes to GetItemStreamsByType, so that only this kind refills
// SubtitleStreams.
constexpr int kSubtitleStreams = 14;
constexpr int kLanguageError = 298;
constexpr int kLanguageErrorContent = 299;
constexpr int kConfirmDelete = 793;

// Gives null when there is no connection or it isn't open, so callers test one pointer before each
// use.
CDB* MainDB() {
  CDB* db = CDB::GetDB(false);
  return db && db->IsOpen() ? db : nullptr;
}

// The stored bytes as text in `codePage`; 0 is the system's, UTF-8 here.
QString Decode(const std::string& bytes, int codePage) {
  if (codePage == 0) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  std::string utf8;
  // A failed conversion returns a null string, not an empty one. OnAvailableUpdate relies on that
  // difference through isNull().
  if (!vxm::ConvertToUtf8(bytes, vxm::CodePageName(codePage), utf8)) return QString();
  return QString::fromStdString(utf8);
}

// `text` is a message number for CMsg. Both delete buttons share 45514 and both reload buttons
// 45527, so the object name is what tells them apart.
QPushButton* Button(QWidget* parent, int text, const char* name) {
  auto* button = new QPushButton(CMsg(text), parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

QLineEdit* LanguageEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  // The limit is looser than the three letters a language may have, so text such as "english" can
  // be typed and is only rejected by CheckLanguage on update.
  edit->setMaxLength(8);
  return edit;
}

// Ends the worker's own connections.
void CloseConnections() {
  // Called as the last step inside each worker lambda, after the processing that uses the
  // connections and before the job returns.
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
  CDBConfig::CloseDB(false);
}

}  // namespace

// Keeps a reference, so the sheet must outlive the page. No widget exists until OnCreate, and
// until then Load returns at its first check.
CDlgFilePPSubtitles::CDlgFilePPSubtitles(CDlgFilePS& sheet) : m_sheet(sheet) {
  setObjectName(QStringLiteral("DlgFilePPSubtitles"));
}

CDlgFilePPSubtitles::~CDlgFilePPSubtitles() = default;

bool CDlgFilePPSubtitles::IsValidLanguage(const QString& text) {
  // Static, so the pattern is compiled once. "eng" and an empty text pass; "en", "ENG" and "engl"
  // fail.
  static const QRegularExpression pattern(QStringLiteral("^[a-z]{3}$"));
  return text.isEmpty() || pattern.match(text).hasMatch();
}

void CDlgFilePPSubtitles::OnCreate() {
  m_embedded = new QComboBox(this);
  m_embedded->setObjectName(QStringLiteral("embedded"));
  m_embeddedDelete = Button(this, 45514, "embeddedDelete");
  m_embeddedReload = Button(this, 45527, "embeddedReload");
  m_description = new QLineEdit(this);
  m_description->setObjectName(QStringLiteral("embeddedDescription"));
  m_streamLanguage = LanguageEdit(this, "embeddedLanguage");
  m_embeddedUpdate = Button(this, 45528, "embeddedUpdate");
  m_available = new QComboBox(this);
  m_available->setObjectName(QStringLiteral("available"));
  m_availableDelete = Button(this, 45514, "availableDelete");
  m_availableReload = Button(this, 45527, "availableReload");
  m_subtitleLanguage = LanguageEdit(this, "availableLanguage");
  m_availableUpdate = Button(this, 45528, "availableUpdate");
  m_codePages = new QComboBox(this);
  m_codePages->setObjectName(QStringLiteral("codePages"));
  CGUIFuncs::FillComboCodePages(m_codePages);
  // Done before the signals are connected, so it triggers no preview. If the list had no entry
  // with data 0, findData would give -1 and currentData().toInt() would still yield 0, the same
  // default.
  m_codePages->setCurrentIndex(m_codePages->findData(0));
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName(QStringLiteral("text"));
  m_text->setReadOnly(true);

  auto* embedded = new QGroupBox(CMsg(45529), this);
  auto* top = new QGridLayout(embedded);
  top->addWidget(m_embedded, 0, 0, 1, 2);
  top->addWidget(m_embeddedDelete, 0, 2);
  top->addWidget(m_embeddedReload, 0, 3);
  top->addWidget(new QLabel(CMsg(45530), embedded), 1, 0);
  top->addWidget(m_description, 1, 1, 1, 3);
  top->addWidget(new QLabel(CMsg(45531), embedded), 2, 0);
  top->addWidget(m_streamLanguage, 2, 1);
  top->addWidget(m_embeddedUpdate, 2, 3);
  top->setColumnStretch(1, 1);
  auto* available = new QGroupBox(CMsg(45532), this);
  auto* bottom = new QGridLayout(available);
  bottom->addWidget(m_available, 0, 0, 1, 2);
  bottom->addWidget(m_availableDelete, 0, 2);
  bottom->addWidget(m_availableReload, 0, 3);
  bottom->addWidget(new QLabel(CMsg(45531), available), 1, 0);
  bottom->addWidget(m_subtitleLanguage, 1, 1);
  bottom->addWidget(m_availableUpdate, 1, 3);
  bottom->addWidget(m_codePages, 2, 0, 1, 4);
  bottom->addWidget(m_text, 3, 0, 1, 4);
  bottom->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(embedded);
  // The stretch gives spare height to the lower group, which holds the text preview.
  layout->addWidget(available, 1);

  connect(m_embedded, &QComboBox::currentIndexChanged, this, &CDlgFilePPSubtitles::OnEmbeddedSelection);
  connect(m_available, &QComboBox::currentIndexChanged, this, &CDlgFilePPSubtitles::OnAvailableSelection);
  // A new code page shows the same subtitle again, so the scroll position is kept; a new selection
  // passes false instead.
  connect(m_codePages, &QComboBox::currentIndexChanged, this, [this] { ShowSubtitleText(true); });
  connect(m_embeddedUpdate, &QPushButton::clicked, this, &CDlgFilePPSubtitles::OnEmbeddedUpdate);
  connect(m_embeddedDelete, &QPushButton::clicked, this, &CDlgFilePPSubtitles::OnEmbeddedDelete);
  connect(m_embeddedReload, &QPushButton::clicked, this, &CDlgFilePPSubtitles::OnEmbeddedReload);
  connect(m_availableUpdate, &QPushButton::clicked, this, &CDlgFilePPSubtitles::OnAvailableUpdate);
  connect(m_availableDelete, &QPushButton::clicked, this, &CDlgFilePPSubtitles::OnAvailableDelete);
  connect(m_availableReload, &QPushButton::clicked, this, &CDlgFilePPSubtitles::OnAvailableReload);
  Load();
}

void CDlgFilePPSubtitles::Load() {
  const CDBItemFile* file = m_sheet.File();
  if (!m_embedded || !file) return;
  // Clearing a combo box and adding its first item both change the current index. Unblocked, that
  // would run the selection handlers on half-filled lists; they are called once by hand at the end
  // instead.
  const QSignalBlocker quietEmbedded(m_embedded);
  const QSignalBlocker quietAvailable(m_available);
  m_embedded->clear();
  m_available->clear();
  const bool streams = !file->SubtitleStreams.empty();
  // Update and delete are switched by the selection handlers. The reload buttons are not touched,
  // so a file with nothing listed can still be read again.
  for (QWidget* control : {static_cast<QWidget*>(m_embedded), static_cast<QWidget*>(m_description),
                           static_cast<QWidget*>(m_streamLanguage)})
    control->setEnabled(streams);
  for (const auto& stream : file->SubtitleStreams) {
    // Codec "subrip", language "eng" and description "Forced" give "subrip (eng) - Forced"; empty
    // parts are left out.
    QString text = QString::fromStdString(stream->Codec) + QLatin1Char(' ');
    if (!stream->StreamLanguage.empty()) text += QStringLiteral("(%1)").arg(QString::fromStdString(stream->StreamLanguage));
    if (!stream->Description.empty()) text += QStringLiteral(" - %1").arg(QString::fromStdString(stream->Description));
    m_embedded->addItem(text, qint64(stream->ID));
  }
  if (streams) m_embedded->setCurrentIndex(0);

  std::vector<std::unique_ptr<CDBSubtitle>> subtitles;
  if (CDB* db = MainDB()) db->GetFileSubtitles(file->ID, subtitles);
  m_available->setEnabled(!subtitles.empty());
  m_subtitleLanguage->setEnabled(!subtitles.empty());
  if (subtitles.empty()) m_text->clear();
  for (const auto& subtitle : subtitles) {
    QString text = QString::fromStdString(CDBFuncs::GetSubtitleTypeName(subtitle->SubtitleType));
    if (!subtitle->SubtitleLanguage.empty())
      text += QStringLiteral(" (%1)").arg(QString::fromStdString(subtitle->SubtitleLanguage));
    const QString path = QString::fromStdString(subtitle->SubtitleFile);
    const QString name = QFileInfo(path).fileName();
    // The name is added only when the path has a folder part: "/films/a.srt" adds " - a.srt",
    // while a bare "a.srt" equals its own file name and adds nothing.
    if (!path.isEmpty() && name != path) text += QStringLiteral(" - ") + name;
    m_available->addItem(text, qint64(subtitle->ID));
  }
  if (!subtitles.empty()) m_available->setCurrentIndex(0);
  // Needed even for empty lists: with no current index the handlers clear the fields and disable
  // the buttons.
  OnEmbeddedSelection();
  OnAvailableSelection();
}

void CDlgFilePPSubtitles::OnEmbeddedSelection() {
  const bool selected = m_embedded->currentIndex() >= 0;
  m_embeddedDelete->setEnabled(selected);
  m_embeddedUpdate->setEnabled(selected);
  if (!selected) {
    m_description->clear();
    m_streamLanguage->clear();
    return;
  }
  std::unique_ptr<CDBStream> stream;
  // Reads the record by ID, because the combo box holds only the composed label and not the
  // separate fields.
  if (CDB* db = MainDB()) db->GetStream(m_embedded->currentData().toLongLong(), stream);
  if (!stream) return;
  m_description->setText(QString::fromStdString(stream->Description));
  m_streamLanguage->setText(QString::fromStdString(stream->StreamLanguage));
}

void CDlgFilePPSubtitles::OnAvailableSelection() {
  const bool selected = m_available->currentIndex() >= 0;
  m_availableDelete->setEnabled(selected);
  m_availableUpdate->setEnabled(selected);
  if (!selected) {
    m_subtitleLanguage->clear();
    m_text->clear();
    return;
  }
  std::unique_ptr<CDBSubtitle> subtitle;
  if (CDB* db = MainDB()) db->GetSubtitle(m_available->currentData().toLongLong(), subtitle);
  if (!subtitle) return;
  m_subtitleLanguage->setText(QString::fromStdString(subtitle->SubtitleLanguage));
  ShowSubtitleText(false);
}

void CDlgFilePPSubtitles::ShowSubtitleText(bool keepScroll) {
  if (m_available->currentIndex() < 0) return;
  std::unique_ptr<CDBSubtitle> subtitle;
  if (CDB* db = MainDB()) db->GetSubtitle(m_available->currentData().toLongLong(), subtitle);
  if (!subtitle) return;
  // Taken before setPlainText, which puts the view back at the top. Restoring a value beyond the
  // new text's range is clamped by the scroll bar.
  const int first = m_text->verticalScrollBar()->value();
  m_text->setPlainText(Decode(subtitle->SubtitleData, m_codePages->currentData().toInt()));
  if (keepScroll) m_text->verticalScrollBar()->setValue(first);
}

bool CDlgFilePPSubtitles::CheckLanguage(const QString& text) {
  if (IsValidLanguage(text)) return true;
  ThePrompt().Ask(CPromptRequest::Error(window(), CMsg(kLanguageError), CMsg(kLanguageErrorContent), true));
  return false;
}

// Shows the entry's label as the prompt's content. Only Yes returns true, so No and cancelling
// both leave the entry alone.
bool CDlgFilePPSubtitles::Confirm(const QString& entry) {
  CPromptRequest ask;
  ask.parent = window();
  ask.mainInstruction = CMsg(kConfirmDelete);
  ask.content = entry;
  ask.mainIcon = vxm::prompt::kIconQuestion;
  ask.commonButtons = vxm::prompt::kButtonYes | vxm::prompt::kButtonNo;
  ask.allowCancel = true;
  return ThePrompt().Ask(ask) == vxm::prompt::kIdYes;
}

// Needs a file in the sheet, which the callers ensure by a selected entry or their own check. The
// streams are replaced before Load because Load lists them from the file object; afterwards the
// first entry is selected again.
void CDlgFilePPSubtitles::ReloadStreams() {
  CDBItemFile* file = m_sheet.File();
  file->SubtitleStreams.clear();
  if (CDB* db = MainDB()) db->GetItemStreamsByType(file->ID, file->SubtitleStreams, kSubtitleStreams);
  Load();
  m_modified = true;
}

void CDlgFilePPSubtitles::OnEmbeddedUpdate() {
  // The selection is tested first, so no language error appears when nothing is chosen.
  if (m_embedded->currentIndex() < 0 || !CheckLanguage(m_streamLanguage->text())) return;
  if (CDB* db = MainDB())
    db->SetStreamDescription(m_embedded->currentData().toLongLong(), m_description->text().toStdString(),
                             m_streamLanguage->text().toStdString());
  ReloadStreams();
}

void CDlgFilePPSubtitles::OnEmbeddedDelete() {
  if (m_embedded->currentIndex() < 0 || !Confirm(m_embedded->currentText())) return;
  if (CDB* db = MainDB()) db->DeleteStream(m_embedded->currentData().toLongLong());
  ReloadStreams();
}

void CDlgFilePPSubtitles::OnEmbeddedReload() {
  CDBItemFile* file = m_sheet.File();
  if (!file) return;
  file->SubtitleStreams.clear();
  // ID and path are copied into the lambda, so the worker never touches the file object, which
  // belongs to the GUI thread.
  const int64_t id = file->ID;
  const std::string path = file->Path;
  RunWorkerJob(window(), CMsg(45021), [id, path] {
    CDBFuncs::ProcessSubtitlesEmbedded(id, path, false);
    CloseConnections();
    return true;
  });
  ReloadStreams();
}

void CDlgFilePPSubtitles::OnAvailableUpdate() {
  if (m_available->currentIndex() < 0 || !CheckLanguage(m_subtitleLanguage->text())) return;
  const int64_t id = m_available->currentData().toLongLong();
  CDB* db = MainDB();
  if (id <= 0 || !db) return;
  const std::string language = m_subtitleLanguage->text().toStdString();
  const int codePage = m_codePages->currentData().toInt();
  std::unique_ptr<CDBSubtitle> subtitle;
  // With code page 0 the record isn't fetched, `subtitle` stays null and the else branch below
  // passes the language without data.
  if (codePage != 0) db->GetSubtitle(id, subtitle);
  // A code page other than the default stores the bytes again once they read in it.
  if (subtitle && !subtitle->SubtitleData.empty() && !Decode(subtitle->SubtitleData, codePage).isNull())
    db->UpdateSubtitle(id, language, subtitle->SubtitleData.data(),
                       static_cast<uint32_t>(subtitle->SubtitleData.size()));
  else
    db->UpdateSubtitle(id, language, nullptr, 0);
  Load();
}

void CDlgFilePPSubtitles::OnAvailableDelete() {
  if (m_available->currentIndex() < 0 || !Confirm(m_available->currentText())) return;
  CDB* db = MainDB();
  std::unique_ptr<CDBSubtitle> subtitle;
  // DeleteSubtitle takes the file's ID and the subtitle's path, not the ID held by the combo box,
  // so the record is read first. `subtitle` can only be set when `db` was not null, which makes
  // the next test cover both.
  if (db) db->GetSubtitle(m_available->currentData().toLongLong(), subtitle);
  if (subtitle) db->DeleteSubtitle(m_sheet.File()->ID, subtitle->SubtitleFile);
  Load();
}

// Unlike the embedded reload this leaves SubtitleStreams and the modified flag as they are; Load
// alone picks up the rows the worker stored.
void CDlgFilePPSubtitles::OnAvailableReload() {
  const CDBItemFile* file = m_sheet.File();
  if (!file) return;
  const int64_t id = file->ID;
  const std::string path = file->Path;
  RunWorkerJob(window(), CMsg(45021), [id, path] {
    CDBFuncs::ProcessSubtitles(id, path, false, true);
    CloseConnections();
    return true;
  });
  Load();
}
