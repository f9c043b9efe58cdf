/*
 * Searches an online service for the file's title and copies chosen parts of a result into the
 * file. OnSearch runs the query on a worker and sets m_searched and m_index, from which ShowResult
 * fetches one record and fills the fields. OnApplyClick then writes the ticked parts into the
 * item, the dialog's picture and the General page's working lists, and reloads the pages so that
 * they count as unsaved changes. The source chosen in the combo and the source of the present
 * results are kept apart, since the user can change the combo after a search.
 */
#include "manager/dialogs/DlgFilePPOnlineMetadata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/info/OnlineMetadataHelper.h"
#include "core/info/OnlineSettings.h"
#include "core/library/DBItemFile.h"
#include "manager/dialogs/DlgFile.h"
#include "manager/dialogs/DlgFilePPGeneral.h"
#include "manager/dialogs/DlgFilePS.h"
#include "manager/dialogs/MetadataKinds.h"
#include "manager/dialogs/OnlineServiceFields.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/BitmapSlider.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WorkerJob.h"

namespace {

using Record = COnlineMetadataHelperData;

constexpr int kVideo = 11;
constexpr int kStartText = 400;
constexpr int kViewingText = 405;
constexpr int kNotSetUp = 45711;
constexpr int kSetUpHow = 45712;

// Gives null for a missing or closed configuration; callers then go on with default settings.
CDBConfig* Config() {
  CDBConfig* config = CDBConfig::GetDB(false, true);
  return config && config->IsOpen() ? config : nullptr;
}

// The result's values of one kind; null for a kind a result does not have.
const Record::MetadataList* ValuesOf(const Record& result, int kind) {
  switch (kind) {
    case kMetadataArtist: return &result.Actors;
    case kMetadataAlbumArtist: return &result.AlbumArtists;
    case kMetadataCreator: return &result.Directors;
    case kMetadataGenre: return &result.Genres;
    case kMetadataStudio: return &result.Studios;
    case kMetadataAlbum: return &result.Albums;
    default: return nullptr;
  }
}

// The status label shows rich text, so the text is escaped first; a "<" in it would otherwise be
// read as markup.
QString Centred(const QString& text) { return QStringLiteral("<div align='center'>%1</div>").arg(text.toHtmlEscaped()); }

}  // namespace

CDlgFilePPOnlineMetadata::CDlgFilePPOnlineMetadata(CDlgFilePS& sheet)
    : m_sheet(sheet), m_helper(std::make_unique<COnlineMetadataHelper>()) {
  setObjectName(QStringLiteral("DlgFilePPOnlineMetadata"));
}

CDlgFilePPOnlineMetadata::~CDlgFilePPOnlineMetadata() = default;

void CDlgFilePPOnlineMetadata::OnCreate() {
  Build();
  Load();
}

void CDlgFilePPOnlineMetadata::Build() {
  m_search = new QLineEdit(this);
  m_search->setObjectName(QStringLiteral("search"));
  m_sources = new QComboBox(this);
  m_sources->setObjectName(QStringLiteral("source"));
  // Shown in sorted order.
  const std::pair<int, int> sources[] = {{45552, kAmazon}, {45553, kMovieLookup}, {45551, kRottenTomatoes},
                                         {45554, kTheMovieDB}};
  // The source number is kept as item data, so Source and Load do not depend on the order of the
  // rows.
  for (const auto& [text, source] : sources) m_sources->addItem(CMsg(text), source);
  m_searchButton = new QPushButton(CMsg(45539), this);
  m_searchButton->setObjectName(QStringLiteral("searchButton"));
  // Enter in the search field starts the search.
  m_searchButton->setDefault(true);
  m_apply = new QToolButton(this);
  m_apply->setObjectName(QStringLiteral("apply"));
  m_apply->setText(CMsg(45540));
  // A click on the button applies the ticked parts, while the two menu entries tick the parts
  // themselves and then apply, the second one also saving.
  m_apply->setPopupMode(QToolButton::MenuButtonPopup);
  auto* menu = new QMenu(m_apply);
  menu->addAction(CMsg(45541), this, [this] { OnApplyAll(false); })->setData(32871);
  menu->addAction(CMsg(45542), this, [this] { OnApplyAll(true); })->setData(32872);
  m_apply->setMenu(menu);
  m_previous = new QPushButton(QStringLiteral("<"), this);
  m_next = new QPushButton(QStringLiteral(">"), this);
  m_previous->setMaximumWidth(36);
  m_next->setMaximumWidth(36);
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("status"));
  m_status->setTextFormat(Qt::RichText);
  // The boxes are later reached by the indexes kArtwork to kMetadata, so the texts must stay in
  // that order.
  for (int text : {45543, 45544, 45545, 45546, 45547, 45548, 45523}) m_checks.push_back(new QCheckBox(CMsg(text), this));
  m_artwork = new CAlphaPic(this);
  m_artwork->setFixedSize(96, 96);
  m_title = new QLineEdit(this);
  m_date = new QLineEdit(this);
  m_ranking = new CBitmapSlider(this);
  m_ranking->LoadBitmaps();
  m_ranking->SetRangeMin(0);
  m_ranking->SetRangeMax(11);
  m_mpaa = new QComboBox(this);
  CGUIFuncs::FillComboParentalRatings(m_mpaa);
  m_description = new QPlainTextEdit(this);
  m_description->setMaximumHeight(70);
  m_kinds = new QComboBox(this);
  FillMetadataKinds(m_kinds, EMetadataKindOrder::kAlbumFirst);
  m_values = new QListWidget(this);
  m_replace = new QRadioButton(CMsg(45549), this);
  m_merge = new QRadioButton(CMsg(45550), this);
  connect(m_searchButton, &QPushButton::clicked, this, &CDlgFilePPOnlineMetadata::OnSearch);
  connect(m_apply, &QToolButton::clicked, this, &CDlgFilePPOnlineMetadata::OnApplyClick);
  connect(m_previous, &QPushButton::clicked, this, [this] { OnStep(-1); });
  connect(m_next, &QPushButton::clicked, this, [this] { OnStep(1); });
  // Connected after the combos are filled, so filling them does not run the refresh methods before
  // the page is complete.
  connect(m_kinds, &QComboBox::currentIndexChanged, this, &CDlgFilePPOnlineMetadata::RefreshValues);
  connect(m_sources, &QComboBox::currentIndexChanged, this, &CDlgFilePPOnlineMetadata::RefreshStates);

  auto* top = new QGridLayout;
  top->addWidget(new QLabel(CMsg(32904), this), 0, 0);
  top->addWidget(m_search, 0, 1);
  top->addWidget(m_searchButton, 0, 2);
  top->addWidget(new QLabel(CMsg(45538), this), 1, 0);
  top->addWidget(m_sources, 1, 1);
  top->addWidget(m_apply, 1, 2);
  auto* steps = new QHBoxLayout;
  steps->addWidget(m_previous);
  steps->addWidget(m_status, 1);
  steps->addWidget(m_next);
  auto* fields = new QGridLayout;
  fields->addWidget(m_checks[kArtwork], 0, 0, Qt::AlignTop);
  fields->addWidget(m_artwork, 0, 1);
  fields->addWidget(m_checks[kTitle], 1, 0);
  fields->addWidget(m_title, 1, 1);
  fields->addWidget(m_checks[kDate], 2, 0);
  fields->addWidget(m_date, 2, 1);
  fields->addWidget(m_checks[kRanking], 3, 0);
  fields->addWidget(m_ranking, 3, 1);
  fields->addWidget(m_checks[kMpaa], 4, 0);
  fields->addWidget(m_mpaa, 4, 1);
  fields->addWidget(m_checks[kDescription], 5, 0, Qt::AlignTop);
  fields->addWidget(m_description, 5, 1);
  auto* how = new QHBoxLayout;
  how->addWidget(m_kinds, 1);
  how->addWidget(m_replace);
  how->addWidget(m_merge);
  fields->addWidget(m_checks[kMetadata], 6, 0);
  fields->addLayout(how, 6, 1);
  fields->addWidget(m_values, 7, 1);
  fields->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(steps);
  layout->addLayout(fields, 1);
}

// The source for the next search; the results on display belong to m_searched, which can differ.
int CDlgFilePPOnlineMetadata::Source() const { return m_sources->currentData().toInt(); }

void CDlgFilePPOnlineMetadata::Load() {
  const CDBItemFile* file = m_sheet.File();
  if (!m_search || !file) return;
  m_status->setText(Centred(CMsg(kStartText)));
  const int engine = Config() ? Config()->GetDefaultOnlineVideoEngine() : 0;
  // Setting 1 selects Rotten Tomatoes and 2 The Movie DB. Any other value, and a missing
  // configuration, selects the movie lookup.
  const int source = engine == 1 ? kRottenTomatoes : engine == 2 ? kTheMovieDB : kMovieLookup;
  {
    // Without the blocker the change would already run RefreshStates here; it runs once at the
    // end, when the fields are filled.
    const QSignalBlocker quiet(m_sources);
    m_sources->setCurrentIndex(m_sources->findData(source));
  }
  m_mpaa->setCurrentIndex(0);
  m_search->setText(QString::fromStdString(CDBFuncs::CleanTitleForSearch(file->Title)));
  m_ranking->SetPos(std::clamp(file->Rating + 1, 0, 11));
  RefreshValues();
  RefreshStates();
}

// The count follows the source that was searched, not the one in the combo: two sources keep their
// answers as JSON in the helper, the other two in its Results. Before a search m_searched is 0,
// and so is the count.
int CDlgFilePPOnlineMetadata::ResultCount() const {
  if (m_searched == kRottenTomatoes || m_searched == kTheMovieDB) return m_helper->GetCountJSON();
  if (m_searched == kAmazon || m_searched == kMovieLookup) return static_cast<int>(m_helper->Results.Size());
  return 0;
}

// Fetches the record at m_index from the searched source on a worker. It gives null before a
// search and when the fetch finds nothing, so callers must test the result.
COnlineMetadataHelperData* CDlgFilePPOnlineMetadata::Current() {
  if (m_searched == 0) return nullptr;
  Record* found = nullptr;
  std::vector<std::string> languages;
  if (m_searched == kTheMovieDB) {
    const std::string setting = Config() ? Config()->GetTheMovieDBLanguage() : std::string();
    // The setting is a comma list in order of preference: "de, en" gives "de" and then "en". An
    // empty setting means "en".
    for (const QString& part : QString::fromStdString(setting).split(QLatin1Char(','), Qt::SkipEmptyParts))
      if (!part.trimmed().isEmpty()) languages.push_back(part.trimmed().toStdString());
    if (setting.empty()) languages.push_back("en");
  }
  COnlineMetadataHelper& helper = *m_helper;
  const int index = m_index;
  const int source = m_searched;
  // The job writes locals of this method by reference, so RunWorkerJob must not return before the
  // job has ended.
  RunWorkerJob(window(), CMsg(45021), [&] {
    if (source == kRottenTomatoes) found = helper.GetItemJSONRottenTomatoes(index);
    if (source == kAmazon || source == kMovieLookup) found = helper.GetResultDetails(index);
    // The list is filled only for The Movie DB, so the loop does nothing for other sources. The
    // first language with a record wins.
    for (const std::string& language : languages) {
      found = helper.GetItemJSONTheMovieDB(index, language);
      if (found) break;
    }
    return found != nullptr;
  });
  return found;
}

void CDlgFilePPOnlineMetadata::OnSearch() {
  // A new search starts at its first result; an index left from a longer list could lie past the
  // end.
  m_index = 0;
  const std::string text = CDBFuncs::CleanTitleForSearch(m_search->text().toStdString());
  m_search->setText(QString::fromStdString(text));
  const int source = Source();
  CDBConfig* config = Config();
  const COnlineSettings settings = config ? COnlineSettings::Load(*config) : COnlineSettings();
  // Leaves before the helper is touched when a needed setting is missing.
  if (!SourceSetUp(settings, source)) return;
  m_helper->SetSettings(settings);
  // Cleared before the helper drops its results, so that RefreshValues does not read a record that
  // is gone.
  m_shown = nullptr;
  m_helper->ClearResults();
  m_helper->Source = source;
  m_helper->Title = text;
  m_helper->ItemType = kVideo;
  COnlineMetadataHelper& helper = *m_helper;
  // Two flags keep apart a search that failed and one that ran but matched nothing, because the
  // user gets a different message for each.
  bool searched = false;
  bool found = false;
  RunWorkerJob(window(), CMsg(45021), [&] {
    if (source == kRottenTomatoes) searched = helper.SearchRottenTomatoes();
    if (source == kAmazon) searched = helper.SearchAmazon();
    if (source == kMovieLookup) searched = helper.SearchVIDO();
    if (source == kTheMovieDB) searched = helper.SearchTheMovieDB();
    if (!searched) return false;
    if (source == kRottenTomatoes || source == kTheMovieDB) found = helper.GetCountJSON() > 0;
    if (source == kAmazon) found = helper.GetAmazon("") != nullptr;
    if (source == kMovieLookup) found = helper.Results.Size() > 0;
    return found;
  });
  if (!searched) {
    // Makes ResultCount 0, so RefreshStates turns the result controls and the step buttons off.
    m_searched = 0;
    ThePrompt().Ask(CPromptRequest::Error(window(), CMsg(403), CMsg(404), true));
    RefreshStates();
    return;
  }
  // Set before ShowResult, since ResultCount and Current both choose their way by it.
  m_searched = source;
  if (!found) {
    ThePrompt().Ask(CPromptRequest::Error(window(), CMsg(401), CMsg(402), true));
    RefreshStates();
    return;
  }
  ShowResult();
  RefreshStates();
}

// A source without its key is never asked: the user is told what to enter.
bool CDlgFilePPOnlineMetadata::SourceSetUp(const COnlineSettings& settings, int source) {
  using EService = COnlineSettings::EService;
  const EService service = source == kRottenTomatoes ? EService::kRottenTomatoes
                           : source == kAmazon       ? EService::kAmazon
                           : source == kMovieLookup  ? EService::kMovieLookup
                                                     : EService::kTheMovieDB;
  QStringList names;
  // Collects the name of every missing setting, so one prompt tells the user all that must be
  // entered.
  for (const char* name : settings.Missing(service)) names << OnlineServiceName(name);
  if (names.isEmpty()) return true;
  // The page no longer counts as having results, and the RefreshStates call below disables the
  // controls for them.
  m_searched = 0;
  ThePrompt().Ask(CPromptRequest::Error(window(), CMsg(kNotSetUp), FormatMsg(kSetUpHow, {names.join(QStringLiteral(", "))}),
                                        true));
  RefreshStates();
  return false;
}

void CDlgFilePPOnlineMetadata::ShowResult() {
  // The message has printf marks, which are turned into Qt's so that arg can fill them. With
  // m_index 0 and 12 results the marks become "1 out of 12".
  const QString status = QString(CMsg(kViewingText).Text()).replace(QLatin1String("%d out of %d"),
                                                         QStringLiteral("%1 out of %2"));
  m_status->setText(Centred(status.arg(m_index + 1).arg(ResultCount())));
  m_shown = Current();
  const Record* result = m_shown;
  // Without a record the fields keep what they showed before.
  if (!result) return;
  if (result->Image && result->ImageSize > 0)
    m_artwork->SetPicture(QByteArray(reinterpret_cast<const char*>(result->Image.get()),
                                     static_cast<qsizetype>(result->ImageSize)));
  // For Amazon just the artwork is taken over; the text fields stay as they are.
  if (m_searched != kAmazon) {
    m_title->setText(QString::fromStdString(result->Title));
    m_date->setText(QString::fromStdString(result->Date));
    m_ranking->SetPos(std::clamp(result->Rating + 1, 0, 11));
    const QString mpaa = QString::fromStdString(result->Certification);
    // No certificate selects entry 0. Otherwise the first entry that begins with the text is
    // taken, ignoring case. If none matches, the index stays -1, the combo shows no choice and
    // OnApplyClick leaves the file's rating alone.
    int match = mpaa.isEmpty() ? 0 : -1;
    for (int i = 0; match < 0 && i < m_mpaa->count(); ++i)
      if (m_mpaa->itemText(i).startsWith(mpaa, Qt::CaseInsensitive)) match = i;
    m_mpaa->setCurrentIndex(match);
    m_description->setPlainText(QString::fromStdString(result->Plot));
  }
  RefreshValues();
}

// Works on the record already fetched, so choosing another kind does not start a new request.
void CDlgFilePPOnlineMetadata::RefreshValues() {
  m_values->clear();
  const int kind = SelectedMetadataKind(m_kinds);
  if (!m_shown || kind == 0) return;
  m_values->setEnabled(true);
  // Null for a kind that a result has no values for, which leaves the list empty.
  if (const Record::MetadataList* values = ValuesOf(*m_shown, kind))
    for (const auto& value : *values) m_values->addItem(QString::fromStdString(value->Data));
}

void CDlgFilePPOnlineMetadata::RefreshStates() {
  const int count = ResultCount();
  const bool some = count > 0;
  // Taken from the combo: with Amazon chosen only the artwork can be applied, so the other boxes
  // and fields are off.
  const bool amazon = Source() == kAmazon;
  m_checks[kArtwork]->setEnabled(some);
  m_apply->setEnabled(some);
  for (int which = kTitle; which <= kMetadata; ++which) m_checks[which]->setEnabled(some && !amazon);
  for (QWidget* field : std::initializer_list<QWidget*>{m_title, m_date, m_ranking, m_mpaa, m_description, m_kinds,
                                                        m_values, m_replace, m_merge})
    field->setEnabled(some && !amazon);
  m_previous->setEnabled(some && m_index > 0);
  // With 3 results the last index is 2, where "next" goes off; with no results both step buttons
  // are off.
  m_next->setEnabled(some && m_index < count - 1);
  // Each refresh goes back to Replace, which is why OnApplyClick puts the user's choice back after
  // the reload.
  m_replace->setChecked(true);
}

void CDlgFilePPOnlineMetadata::OnStep(int delta) {
  const int index = m_index + delta;
  // Checked again here, so m_index cannot leave the range of the results whatever calls this.
  if (index < 0 || index >= ResultCount()) return;
  m_index = index;
  ShowResult();
  RefreshStates();
}

// Copies the record's values into the General page's working lists; nothing reaches the library
// until that page is saved. In Merge mode the file's own values stay in front and new names are
// added behind them.
void CDlgFilePPOnlineMetadata::ApplyMetadata(const Record& result) {
  CDlgFilePPGeneral& general = *m_sheet.General();
  for (const int kind : {kMetadataArtist, kMetadataAlbumArtist, kMetadataCreator, kMetadataGenre, kMetadataStudio}) {
    CDlgFilePPGeneral::ValueList& list = general.List(kind);
    // Clearing makes the list differ from the load copy, so its links are written on save even if
    // the same names come back.
    if (m_replace->isChecked()) list.clear();
    // ValuesOf can be dereferenced without a test because it knows these five kinds; another kind
    // added to the loop would need its own case there.
    for (const auto& value : *ValuesOf(result, kind)) {
      // The test runs against the growing list, so a name that comes twice in the result is added
      // once.
      if (!value || CDBFuncs::IsInMetadataList(value->Data, list)) continue;
      // A new value without a library ID. It takes the kind of the target list, so an actor of the
      // result becomes an artist of the file.
      auto copy = std::make_shared<CDBMetadata>();
      copy->Data = value->Data;
      copy->DataType = kind;
      list.push_back(std::move(copy));
    }
  }
  // The result's album takes the place of the file's (a file has one).
  if (result.Albums.empty() || !result.Albums.front()) return;
  // Done in both modes, since adding a second album in Merge mode would break the rule of one
  // album.
  CDlgFilePPGeneral::ValueList& album = general.List(kMetadataAlbum);
  album.clear();
  auto copy = std::make_shared<CDBMetadata>();
  copy->Data = result.Albums.front()->Data;
  copy->DataType = kMetadataAlbum;
  album.push_back(std::move(copy));
}

// Title, date, rating, certificate and description come from the fields, so corrections typed by
// the user count. Artwork and metadata values come from the record itself.
void CDlgFilePPOnlineMetadata::OnApplyClick() {
  CDBItemFile* file = m_sheet.File();
  Record* result = Current();
  if (!file || !result) return;
  if (m_checks[kTitle]->isChecked()) file->Title = m_title->text().toStdString();
  int year = 0, month = 0, day = 0;
  // All three numbers must be there: "1999-03-31" sets year 1999 and month 3, while "1999" alone
  // changes nothing. The day is read just for this test and is not stored.
  if (m_checks[kDate]->isChecked() &&
      std::sscanf(m_date->text().toStdString().c_str(), "%d-%d-%d", &year, &month, &day) == 3) {
    file->Year = year;
    file->Month = month;
  }
  // Goes into the dialog's picture, where SaveFile notices the change and stores a new thumbnail.
  if (m_checks[kArtwork]->isChecked() && result->Image && result->ImageSize > 0 && m_sheet.Picture())
    m_sheet.Picture()->SetPicture(QByteArray(reinterpret_cast<const char*>(result->Image.get()),
                                             static_cast<qsizetype>(result->ImageSize)));
  // The slider stands one above the rating, so position 8 is stored as 7.
  if (m_checks[kRanking]->isChecked()) file->Rating = m_ranking->GetPos() - 1;
  if (m_checks[kMpaa]->isChecked() && m_mpaa->currentIndex() >= 0) file->Parental = m_mpaa->currentIndex();
  if (m_checks[kDescription]->isChecked()) file->Description = m_description->toPlainText().toStdString();
  if (m_checks[kMetadata]->isChecked()) ApplyMetadata(*result);
  // Read before the reload, which resets the Replace and Merge buttons.
  const bool replace = m_replace->isChecked();
  const int searched = m_searched;
  // False keeps the General page's working lists and load copy, so the values applied here show up
  // as unsaved changes instead of becoming the new starting point.
  m_sheet.ReloadPages(false);
  // The rebuilt page shows the default source again; the answers stay.
  m_searched = searched;
  m_replace->setChecked(replace);
  // Fills the reloaded page with the same result again, so the user can go on from it.
  ShowResult();
}

void CDlgFilePPOnlineMetadata::OnApplyAll(bool save) {
  const bool amazon = Source() == kAmazon;
  // Ticks every part, or just the artwork when Amazon is chosen, and unticks the rest.
  for (int which = kArtwork; which <= kMetadata; ++which) m_checks[which]->setChecked(which == kArtwork || !amazon);
  OnApplyClick();
  if (!save || !m_sheet.Owner()) return;
  m_sheet.Owner()->SaveFile();
  // The save reloads the pages as well, so the result is shown once more.
  ShowResult();
}
