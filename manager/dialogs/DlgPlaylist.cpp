/*
 * Edits a playlist folder's picture, title, description, parental rating and sort order, for a new
 * record or an existing one. The constructor shows the record and keeps its starting values;
 * accept checks the title, writes the fields into the record and compares them with those values
 * to learn what changed.
 */
#include "manager/dialogs/DlgPlaylist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"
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
QString Native(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

int CDlgPlaylist::BuiltInPicture(int32_t subtype) {
  switch (subtype) {
    case 1: return 139;
    case 2: return 140;
    case 3: return 138;
    default: return 136;
  }
}

CDlgPlaylist::CDlgPlaylist(CDBItemFolder& folder, QWidget* parent)
    : QDialog(parent), m_record(folder), m_isNew(folder.ID <= 0) {
  setObjectName(QStringLiteral("DlgPlaylist"));
  setWindowTitle(CMsg(m_isNew ? 585 : 584));
  auto* header = new CDialogHeader(this, CMsg(584), CMsg(655));
  m_picture = header->Picture();
  // The hash goes back to Store in accept, together with the picture as it is then.
  m_startHash = CFolderPicture::Edit(*m_picture, folder.ThumbnailID, BuiltInPicture(folder.Subtype));

  auto* grid = CTitleFields::Make(this, m_title, m_description);
  m_rating = new QComboBox(this);
  CGUIFuncs::FillComboParentalRatings(m_rating);
  m_sort.Make(this);
  grid->addWidget(new QLabel(CMsg(46496), this), 2, 0);
  grid->addWidget(m_rating, 2, 1, Qt::AlignLeft);
  auto* order = new QHBoxLayout;
  m_sort.AddTo(order);
  order->addStretch(1);
  grid->addLayout(order, 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addSpacing(6);
  layout->addLayout(grid);
  layout->addStretch(1);
  layout->addWidget(buttons);
  resize(480, sizeHint().height());

  CTitleFields::Show(folder, m_title, m_description);
  m_rating->setCurrentIndex(qBound(0, folder.Parental, CDBItemFolder::kParentalLevels - 1));
  m_startTitle = Native(folder.Title);
  m_startDescription = Native(folder.Description);
  // The start values come from the record, not from the widgets. A stored rating of -1 is
  // therefore shown as 0, and accept reports it as changed.
  m_startParental = folder.Parental;
  m_startSort = folder.SortAttribute;
  m_startAscending = folder.SortAscending;
  m_sort.Show(folder);
  connect(m_sort.Box(), &QCheckBox::clicked, this, [this] { m_sort.UpdateEnabled(); });
  // This first call follows Show, so it works on the record's own sort settings. Later calls come
  // from user clicks, as setChecked does not emit clicked.
  m_sort.UpdateEnabled();
}

CDlgPlaylist::~CDlgPlaylist() = default;

void CDlgPlaylist::accept() {
  QString title = m_title->text();
  if (title.isEmpty()) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(291), QString(), true));
    return;
  }
  IFolderTitles& titles = m_titles ? *m_titles : CFolderTitles::Library();
  // A refused title ends here, before the record is touched, and leaves the dialog open. The title
  // is put back into the box below in case the check altered it.
  if (!CFolderTitles::CheckTitle(this, titles, m_isNew, m_record.ParentID, m_startTitle, title)) return;
  m_title->setText(title);
  m_record.Type = vxm::kTypeContainer;
  m_record.Title = m_record.SortTitle = title.toStdString();
  m_record.Description = m_description->text().toStdString();
  m_record.Parental = m_rating->currentIndex();
  m_sort.Apply(m_record);
  m_changed = title != m_startTitle || m_description->text() != m_startDescription ||
              m_record.SortAttribute != m_startSort || m_record.SortAscending != m_startAscending;
  // The other edits leave m_parentalChanged alone, so it tells a rating change apart from them.
  if (m_record.Parental != m_startParental) m_changed = m_parentalChanged = true;
  // Kept out of the comparison above, where || would skip the call as soon as a text had changed.
  if (CFolderPicture::Store(*m_picture, m_startHash, m_record)) m_changed = true;
  QDialog::accept();
}
