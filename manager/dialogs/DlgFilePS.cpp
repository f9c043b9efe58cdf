/*
 * Holds four property pages for one file and shows as tabs those that fit its type. A page's
 * controls are built the first time it comes to the front, which m_made records; the arrays here
 * list the pages in the same order as m_made, so index 3 is Transcoding throughout. After SetFile
 * the caller needs ReloadPages, which rebuilds the tabs, reloads the pages already made and brings
 * one to the front.
 */
#include "manager/dialogs/DlgFilePS.h"

#include "core/library/DBItemFile.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DlgFilePPGeneral.h"
#include "manager/dialogs/DlgFilePPOnlineMetadata.h"
#include "manager/dialogs/DlgFilePPSubtitles.h"
#include "manager/dialogs/DlgFilePPTranscoding.h"
#include "manager/shell/Msg.h"

namespace {

constexpr int kTypeVideo = 11;

}  // namespace

CDlgFilePS::CDlgFilePS(QWidget* parent)
    : QTabWidget(parent),
      m_general(new CDlgFilePPGeneral(*this)),
      m_online(new CDlgFilePPOnlineMetadata(*this)),
      m_subtitles(new CDlgFilePPSubtitles(*this)),
      m_transcoding(new CDlgFilePPTranscoding(*this)) {
  setObjectName(QStringLiteral("DlgFilePS"));
  // The sheet becomes the parent because removeTab does not delete a page: a page without a tab
  // still lives and is freed with the sheet. Hiding keeps it from showing as a loose child.
  for (CPropertyPage* page : {static_cast<CPropertyPage*>(m_general), static_cast<CPropertyPage*>(m_online),
                              static_cast<CPropertyPage*>(m_subtitles), static_cast<CPropertyPage*>(m_transcoding)}) {
    page->setParent(this);
    page->hide();
  }
  connect(this, &QTabWidget::currentChanged, this, &CDlgFilePS::OnCurrentChanged);
}

CDlgFilePS::~CDlgFilePS() = default;

void CDlgFilePS::SetFile(CDBItemFile* file, CAlphaPic* picture) {
  m_file = file;
  m_picture = picture;
}

bool CDlgFilePS::IsVideo() const { return m_file && m_file->Type == kTypeVideo; }

bool CDlgFilePS::IsMade(const CPropertyPage* page) const {
  const CPropertyPage* pages[] = {m_general, m_online, m_subtitles, m_transcoding};
  for (int i = 0; i < 4; ++i)
    if (pages[i] == page) return m_made[i];
  return false;
}

void CDlgFilePS::OnCurrentChanged(int index) {
  CPropertyPage* pages[] = {m_general, m_online, m_subtitles, m_transcoding};
  QWidget* shown = widget(index);
  for (int i = 0; i < 4; ++i) {
    if (pages[i] != shown || m_made[i]) continue;
    // Set before OnCreate, so a nested call cannot build the page twice.
    m_made[i] = true;
    pages[i]->OnCreate();
  }
}

void CDlgFilePS::AddPage(CPropertyPage* page, int captionId) {
  addTab(page, CMsg(vxm::dialog::Caption(captionId)));
}

CDlgFilePS::EPage CDlgFilePS::ActivePage() const {
  const QWidget* shown = currentWidget();
  if (!shown) return EPage::kNone;
  if (shown == m_general) return EPage::kGeneral;
  if (shown == m_online) return EPage::kOnline;
  if (shown == m_subtitles) return EPage::kSubtitles;
  // Only the four pages are ever added as tabs, so this is the one left.
  return EPage::kTranscoding;
}

bool CDlgFilePS::ActivatePage(EPage kind) {
  QWidget* page = kind == EPage::kGeneral   ? static_cast<QWidget*>(m_general)
                  : kind == EPage::kOnline  ? static_cast<QWidget*>(m_online)
                  : kind == EPage::kSubtitles ? static_cast<QWidget*>(m_subtitles)
                  : kind == EPage::kTranscoding ? static_cast<QWidget*>(m_transcoding)
                                                : nullptr;
  // A page that has no tab for this file gives -1, as an unknown kind does.
  const int index = page ? indexOf(page) : -1;
  if (index < 0) return false;
  setCurrentIndex(index);
  // Called directly because setCurrentIndex sends no signal when the tab is already current, as
  // General is after a rebuild. If the signal did come, m_made makes this second call do nothing.
  OnCurrentChanged(index);
  return true;
}

void CDlgFilePS::ReloadPages(bool refresh) {
  // Read before the tabs go, while there is still a current one.
  const EPage active = ActivePage();
  setUpdatesEnabled(false);
  {
    // Removing and adding tabs changes the current one; unblocked, the signal would build pages
    // that nobody has opened.
    const QSignalBlocker quiet(this);
    while (count() > 0) removeTab(0);
    AddPage(m_general, CDlgFilePPGeneral::kPageId);
    if (IsVideo()) {
      AddPage(m_online, CDlgFilePPOnlineMetadata::kPageId);
      AddPage(m_subtitles, CDlgFilePPSubtitles::kPageId);
    }
    AddPage(m_transcoding, CDlgFilePPTranscoding::kPageId);
  }
  // The pages made before are loaded for the new file; the one brought to
  // the front below is made (and loaded) now when it was not.
  if (m_made[0]) m_general->Load(refresh);
  if (IsVideo() && m_made[1]) m_online->Load();
  if (IsVideo() && m_made[2]) m_subtitles->Load();
  if (m_made[3]) m_transcoding->Load();
  EPage front = active == EPage::kNone ? EPage::kGeneral : active;
  // Going from a video with Subtitles in front to a music file lands on General.
  if ((front == EPage::kOnline || front == EPage::kSubtitles) && !IsVideo()) front = EPage::kGeneral;
  // General is made first: it holds the values every save compares with.
  ActivatePage(EPage::kGeneral);
  if (front != EPage::kGeneral) ActivatePage(front);
  setUpdatesEnabled(true);
}

// `choice` is left untouched when the page was never made, but is written even when the result is
// false.
bool CDlgFilePS::BurnChoiceChanged(int& choice) const {
  if (!m_made[3]) return false;
  choice = m_transcoding->BurnChoice();
  return choice != m_transcoding->LoadedBurnChoice();
}

bool CDlgFilePS::IsModified() {
  int choice = 0;
  if (m_general->IsModified() || BurnChoiceChanged(choice)) return true;
  // The type is tested too, since the Subtitles page may have been made for an earlier video.
  return IsVideo() && m_made[2] && m_subtitles->Modified();
}
