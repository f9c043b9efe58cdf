/*
 * Shows a playlist folder's record in a form and writes the form back on OK, without adding or
 * updating the folder in the database itself. The constructor builds the widgets and then calls
 * Initialise, which fills them and keeps the starting values. For a new folder exec runs the file
 * chooser before the form appears. accept makes its checks first and changes the record only after
 * they pass, then compares it with the starting values to set the flags the caller reads.
 */
#include "manager/dialogs/DlgExternalPlaylist.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "core/db/DBFuncs.h"
#include "core/library/DBItemFolder.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogHeader.h"
#include "manager/dialogs/FolderPicture.h"
#include "manager/dialogs/FolderTitles.h"
#include "manager/dialogs/TitleFields.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"

namespace {

constexpr int32_t kPlaylistType = 33;
constexpr int32_t kPlaylistSubtype = 13;
// The Windows code page number of UTF-8, selected when the record's own page is not in the list.
constexpr int32_t kUtf8 = 65001;
// The position plus 1 is the stored UpdateType, so hours is 2; reordering the texts would change
// what stored folders mean.
constexpr int kUnitTexts[] = {395, 396, 397};  // minutes, hours, days

QString Native(const std::string& text) { return QString::fromStdString(text); }
QString UncPath(const QString& path) { return Native(CDBFuncs::GetUNCPath(path.toStdString())); }

}  // namespace

QString CDlgExternalPlaylist::PlaylistFilter() {
  // "Name|patterns|Name|patterns||" becomes Qt's "Name (patterns);;Name (patterns)".
  const QStringList parts = CMsg(392).Text().split(u'|', Qt::SkipEmptyParts);
  QStringList filters;
  // Steps through name and pattern pairs; a last name without patterns is left out.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    const QString& name = parts[i];
    // Patterns already in the name are cut off at the first bracket, so they do not appear twice:
    // "Lists (*.a)" with "*.a;*.b" becomes "Lists (*.a *.b)".
    filters << (name.contains(u'(') ? name.section(u'(', 0, 0).trimmed() : name) + QStringLiteral(" (") + patterns +
                   u')';
  }
  return filters.join(QStringLiteral(";;"));
}

CDlgExternalPlaylist::CDlgExternalPlaylist(CDBItemFolder& folder, QWidget* parent)
    : QDialog(parent), m_record(folder), m_isNew(folder.ID <= 0) {
  setObjectName(QStringLiteral("DlgExternalPlaylist"));
  // Set at construction, so a replacement has to be put in before exec, which opens the chooser
  // for a new folder.
  ChooseFile = [](QWidget* owner) {
    return QFileDialog::getOpenFileName(owner, QString(), QString(), PlaylistFilter());
  };
  auto* header = new CDialogHeader(this, CMsg(393), CMsg(394));
  m_picture = header->Picture();
  m_startHash = CFolderPicture::Edit(*m_picture, folder.ThumbnailID, kBuiltInPicture);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addSpacing(6);
  layout->addWidget(BuildFields());
  layout->addWidget(BuildOptions());
  layout->addStretch(1);
  layout->addWidget(buttons);
  Initialise();
  resize(520, sizeHint().height());
}

CDlgExternalPlaylist::~CDlgExternalPlaylist() = default;

QWidget* CDlgExternalPlaylist::BuildFields() {
  auto* box = new QWidget(this);
  m_title = new QLineEdit(box);
  m_path = new QLineEdit(box);
  m_description = new QLineEdit(box);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(CMsg(46490), box), 0, 0);
  grid->addWidget(m_title, 0, 1);
  grid->addWidget(new QLabel(CMsg(46518), box), 1, 0);
  grid->addWidget(m_path, 1, 1);
  grid->addWidget(new QLabel(CMsg(46492), box), 2, 0);
  grid->addWidget(m_description, 2, 1);
  grid->setColumnStretch(1, 1);
  return box;
}

QWidget* CDlgExternalPlaylist::BuildOptions() {
  auto* box = new QWidget(this);
  m_autoUpdate = new QCheckBox(CMsg(46495), box);
  m_frequency = new QLineEdit(box);
  m_frequency->setValidator(new QIntValidator(0, 1000000, m_frequency));
  m_frequency->setMaximumWidth(70);
  m_unit = new QComboBox(box);
  for (int text : kUnitTexts) m_unit->addItem(CMsg(text));
  // A combo box selects its first item when filled. Clearing that makes the user pick a unit, and
  // accept refuses -1.
  m_unit->setCurrentIndex(-1);
  m_rating = new QComboBox(box);
  CGUIFuncs::FillComboParentalRatings(m_rating);
  m_sort.Make(box);
  m_codePage = new QComboBox(box);
  CGUIFuncs::FillComboCodePages(m_codePage);
  // clicked does not fire for setChecked, so Initialise calls OnDependents itself after filling
  // the boxes.
  connect(m_autoUpdate, &QCheckBox::clicked, this, &CDlgExternalPlaylist::OnDependents);
  connect(m_sort.Box(), &QCheckBox::clicked, this, &CDlgExternalPlaylist::OnDependents);
  auto* update = new QHBoxLayout;
  update->addWidget(m_autoUpdate);
  update->addWidget(m_frequency);
  update->addWidget(m_unit);
  update->addStretch(1);
  auto* order = new QHBoxLayout;
  m_sort.AddTo(order);
  order->addStretch(1);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 6, 0, 0);
  grid->addLayout(update, 0, 0, 1, 2);
  auto* rating = new QHBoxLayout;
  rating->addWidget(new QLabel(CMsg(46496), box));
  rating->addWidget(m_rating);
  rating->addStretch(1);
  auto* codePage = new QHBoxLayout;
  codePage->addWidget(new QLabel(CMsg(46502), box));
  codePage->addWidget(m_codePage);
  codePage->addStretch(1);
  grid->addLayout(rating, 1, 0, 1, 2);
  grid->addLayout(order, 2, 0, 1, 2);
  grid->addLayout(codePage, 3, 0, 1, 2);
  return box;
}

void CDlgExternalPlaylist::Initialise() {
  setWindowTitle(CMsg(m_isNew ? 391 : 390));
  if (m_isNew) {
    QAction* browse =
        m_path->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QLineEdit::TrailingPosition);
    connect(browse, &QAction::triggered, this, &CDlgExternalPlaylist::ChooseInitialFile);
  } else {
    m_path->setReadOnly(true);
    m_path->setText(Native(m_record.Path));
  }
  CTitleFields::Show(m_record, m_title, m_description);
  m_rating->setCurrentIndex(qBound(0, m_record.Parental, CDBItemFolder::kParentalLevels - 1));
  // Other values leave automatic updating unticked. An UpdateType of 2 ticks it and selects index
  // 1, hours.
  if (m_record.UpdateType >= 1 && m_record.UpdateType <= 3) {
    m_autoUpdate->setChecked(true);
    m_unit->setCurrentIndex(m_record.UpdateType - 1);
    m_frequency->setText(QString::number(m_record.UpdateFrequency));
  }
  int page = m_codePage->findData(m_record.ExtraData);
  if (page < 0) page = m_codePage->findData(kUtf8);
  m_codePage->setCurrentIndex(page);
  m_sort.Show(m_record, kNoSort);
  OnDependents();
  m_startTitle = Native(m_record.Title);
  m_startDescription = Native(m_record.Description);
  m_startUpdateType = m_record.UpdateType;
  m_startUpdateFrequency = m_record.UpdateFrequency;
  m_startSort = m_record.SortAttribute;
  m_startAscending = m_record.SortAscending;
  m_startParental = m_record.Parental;
  // Taken from the list, not from the record: when an unlisted page was replaced by UTF-8 above,
  // that alone does not count as a change.
  m_startCodePage = m_codePage->currentData().toInt();
}

// The dialog opens whatever the chooser returned, so a path can still be typed or chosen there.
int CDlgExternalPlaylist::exec() {
  if (m_isNew) ChooseInitialFile();
  return QDialog::exec();
}

void CDlgExternalPlaylist::ChooseInitialFile() {
  QString path = ChooseFile ? ChooseFile(this) : QString();
  path = UncPath(path);
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  m_path->setText(path);
  // Only the last extension goes, so "a.b.m3u" gives the title "a.b". Choosing again replaces a
  // title typed meanwhile; an empty path leaves it alone.
  if (!path.isEmpty()) m_title->setText(QFileInfo(path).completeBaseName());
}

void CDlgExternalPlaylist::OnDependents() {
  m_frequency->setEnabled(m_autoUpdate->isChecked());
  m_unit->setEnabled(m_autoUpdate->isChecked());
  m_sort.UpdateEnabled();
}

void CDlgExternalPlaylist::Refuse(int message, const QString& content) {
  ThePrompt().Ask(CPromptRequest::Error(this, CMsg(message), content, true));
}

void CDlgExternalPlaylist::accept() {
  QString title = m_title->text();
  if (title.isEmpty()) return Refuse(291);
  IFolderTitles& titles = m_titles ? *m_titles : CFolderTitles::Library();
  if (!CFolderTitles::CheckTitle(this, titles, m_isNew, m_record.ParentID, m_startTitle, title)) return;
  m_title->setText(title);
  // Converted again because a new folder's path can be typed by hand. A directory or a missing
  // file is refused, with the path in the message.
  const QString path = UncPath(m_path->text());
  if (!QFileInfo(path).isFile()) return Refuse(384, path);
  if (m_autoUpdate->isChecked()) {
    if (m_unit->currentIndex() < 0) return Refuse(386);
    // Empty text converts to 0 and is refused like a typed 0, which the validator lets through.
    const int frequency = m_frequency->text().toInt();
    if (frequency <= 0) return Refuse(388);
    m_record.UpdateFrequency = frequency;
    m_record.UpdateType = m_unit->currentIndex() + 1;
  } else {
    // UpdateFrequency keeps its old value here, so switching updates off shows up as a change of
    // UpdateType alone.
    m_record.UpdateType = 0;
  }
  m_record.Type = kPlaylistType;
  m_record.Subtype = kPlaylistSubtype;
  m_record.Title = m_record.SortTitle = title.toStdString();
  m_record.Description = m_description->text().toStdString();
  m_record.Parental = m_rating->currentIndex();
  m_sort.Apply(m_record, kNoSort);
  m_record.ExtraData = m_codePage->currentData().toInt();
  m_record.Path = path.toStdString();
  m_changed = title != m_startTitle || m_description->text() != m_startDescription ||
              m_record.UpdateType != m_startUpdateType || m_record.UpdateFrequency != m_startUpdateFrequency ||
              m_record.SortAttribute != m_startSort || m_record.SortAscending != m_startAscending;
  if (m_record.Parental != m_startParental) m_changed = m_parentalChanged = true;
  // Only an existing folder reports a code page change, which tells the caller to read its file
  // again.
  if (!m_isNew && m_record.ExtraData != m_startCodePage) m_changed = m_codePageChanged = true;
  // Store is called even when m_changed is already true, so a new picture is kept whatever else
  // was edited.
  if (CFolderPicture::Store(*m_picture, m_startHash, m_record)) m_changed = true;
  QDialog::accept();
}
