/*
 * Builds the dialog, seeds its list with the standard folders that exist and turns the rows into
 * results on OK. While the dialog is open the list is the only store: a row keeps its path as the
 * item's text, which the user can edit, and its media type under kTypeRole. accept() reads both
 * back, checks the paths and fills the members behind the result getters. The constructor must
 * build the list before it adds the standard folders.
 */
#include "manager/dialogs/DlgWelcome.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/PictureHeader.h"
#include "manager/shell/CommandIcons.h"
#include "manager/shell/Msg.h"
#include "manager/shell/PngResources.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/WindowHelpers.h"

namespace {

// Keeps the media type on the item beside its text. Roles from Qt::UserRole up are left to
// applications, so it cannot clash with the display or edit text.
constexpr int kTypeRole = Qt::UserRole + 1;
constexpr int kPictureSide = 48;

struct SShellFolder {
  int32_t type;
  QStandardPaths::StandardLocation location;
};
// The order the list offers them in.
constexpr SShellFolder kShellFolders[] = {{11, QStandardPaths::MoviesLocation},
                                          {10, QStandardPaths::MusicLocation},
                                          {12, QStandardPaths::PicturesLocation}};

}  // namespace

CDlgWelcome::CDlgWelcome(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DlgWelcome"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  ChooseFolder = [](QWidget* owner) { return QFileDialog::getExistingDirectory(owner); };

  m_startServer = new QCheckBox(CMsg(45001), this);
  m_configureProcessing = new QCheckBox(CMsg(45002), this);
  m_configureAdvanced = new QCheckBox(CMsg(45003), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgWelcome::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgWelcome::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this, [] { ShowHelp(kHelpContext); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildHeader());
  layout->addSpacing(6);
  layout->addWidget(BuildFolderList(), 1);
  layout->addWidget(m_startServer);
  layout->addWidget(m_configureProcessing);
  layout->addWidget(m_configureAdvanced);
  layout->addWidget(buttons);
  resize(560, 400);

  // Needs m_list, which BuildFolderList() creates, so it has to follow the layout code.
  AddPredefinedFolders();
  m_startServer->setChecked(true);
}

QWidget* CDlgWelcome::BuildHeader() {
  auto* header = new QWidget(this);
  auto* picture = new QLabel(header);
  picture->setObjectName(QStringLiteral("picture"));
  const QImage image = CPngResources::Picture(kPictureId, kPictureSide);
  if (!image.isNull())
    picture->setPixmap(QPixmap::fromImage(image));
  else
    picture->setPixmap(CCommandIcons::AppIcon().pixmap(kPictureSide, kPictureSide));
  return CPictureHeader::Arrange(header, picture, CMsg(468), CMsg(469));
}

QWidget* CDlgWelcome::BuildFolderList() {
  auto* box = new QWidget(this);
  auto* caption = new QLabel(CMsg(470), box);
  auto* bar = new QToolBar(box);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addAction(CMsg(471), this, &CDlgWelcome::OnAdd);
  bar->addAction(CMsg(451), this, &CDlgWelcome::OnRemove);
  m_list = new QListWidget(box);
  m_list->setObjectName(QStringLiteral("folderList"));
  // Lets the user retype a path in place. It works only with the editable flag AddEntry() sets,
  // and it is one reason accept() has to check the rows again.
  m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  auto* top = new QHBoxLayout;
  top->addWidget(caption);
  top->addStretch(1);
  top->addWidget(bar);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addWidget(m_list, 1);
  return box;
}

void CDlgWelcome::AddEntry(int32_t type, const QString& path) {
  // Giving m_list as the parent appends the item and hands its ownership to the list.
  auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_DirIcon), QDir::toNativeSeparators(path), m_list);
  item->setData(kTypeRole, type);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
}

void CDlgWelcome::AddPredefinedFolders() {
  for (const SShellFolder& folder : kShellFolders) {
    const QString path = QStandardPaths::writableLocation(folder.location);
    // The home folder itself is what Qt reports when the user has no such folder.
    if (path.isEmpty() || path.size() > 1024 || QDir(path) == QDir::home()) continue;
    // A standard folder that was never created is left out; offered, it would make accept() refuse
    // an untouched list.
    if (QFileInfo(path).isDir()) AddEntry(folder.type, path);
  }
}

void CDlgWelcome::OnAdd() {
  // With no chooser set this acts like a cancelled picker: the path stays empty and nothing is
  // added.
  const QString path = ChooseFolder ? ChooseFolder(this) : QString();
  if (!path.isEmpty()) AddEntry(0, path);
}

void CDlgWelcome::OnRemove() {
  // Deleting an item also takes it out of its list. With no current row the pointer is null and
  // delete does nothing.
  delete m_list->currentItem();
}

void CDlgWelcome::accept() {
  // An earlier refused OK may have left the rows before the bad one here, so each attempt starts
  // empty.
  m_chosen.clear();
  for (int row = 0; row < m_list->count(); ++row) {
    const QListWidgetItem* item = m_list->item(row);
    const QString path = item->text().trimmed();
    // A row edited down to blanks is skipped, not refused.
    if (path.isEmpty()) continue;
    // The first path that is not a directory, a plain file included, stops the OK. The dialog
    // stays open because QDialog::accept() is not reached, and that row is selected for
    // correction.
    if (!QFileInfo(path).isDir()) {
      ThePrompt().Ask(CPromptRequest::Error(this, CMsg(384), path, true));
      m_list->setCurrentRow(row);
      return;
    }
    // The type belongs to the row, not the path: a music row retyped to another folder still
    // yields 10. cleanPath() tidies the text, so "/media//films/../music" becomes "/media/music".
    // Duplicate rows are kept.
    m_chosen.push_back({item->data(kTypeRole).toInt(), QDir::cleanPath(path)});
  }
  m_startServerChosen = m_startServer->isChecked();
  m_configureProcessingChosen = m_configureProcessing->isChecked();
  m_configureAdvancedChosen = m_configureAdvanced->isChecked();
  QDialog::accept();
}

void CDlgWelcome::keyPressEvent(QKeyEvent* event) {
  // The help key is tried first; what it does not take goes to QDialog, which handles Enter and
  // Escape.
  if (!CDialogButtons::HelpKey(event, kHelpContext)) QDialog::keyPressEvent(event);
}
