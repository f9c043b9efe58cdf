/*
 * Maps nine check boxes onto a settings record owned by the caller. The first eight go through
 * Field() to a bool each, while the last is one flag bit in Setting9. The two click handlers keep
 * the thumbnail boxes consistent with the boxes they depend on, and the constructor runs both once
 * to bring stored settings into line. The record itself is written only in accept().
 */
#include "manager/dialogs/DlgUpdateFolder.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "core/db/DBUpdateFolderSettings.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogHeader.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"

namespace {

constexpr int kPictureId = 183;
// Caption IDs in EBox order. A box added to EBox without a caption here would still compile, with
// 0 as its ID.
constexpr int kBoxTexts[CDlgUpdateFolder::kBoxCount] = {46508, 46509, 46510, 46511, 46512,
                                                         46513, 46514, 46515, 46516};

// Gives the address of the bool behind a box, so loading and storing share one mapping. Box 8 has
// no bool and yields nullptr, which callers must handle or avoid.
bool* Field(CDBUpdateFolderSettings& s, int box) {
  bool* fields[] = {&s.Setting1, &s.Setting2, &s.Setting3, &s.Setting4,
                    &s.Setting5, &s.Setting6, &s.Setting7, &s.Setting8};
  return box < 8 ? fields[box] : nullptr;
}

}  // namespace

CDlgUpdateFolder::CDlgUpdateFolder(CDBUpdateFolderSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
  setObjectName(QStringLiteral("DlgUpdateFolder"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  auto* header = new CDialogHeader(this, CMsg(465), CMsg(466));
  header->Picture()->SetPicture(kPictureId, 48);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addSpacing(6);
  for (int box = 0; box < kBoxCount; ++box) {
    m_boxes[box] = new QCheckBox(CMsg(kBoxTexts[box]), this);
    bool* field = Field(settings, box);
    m_boxes[box]->setChecked(field ? *field : (settings.Setting9 & FOLDER_NO_EMBEDDED_METADATA) != 0);
    layout->addWidget(m_boxes[box]);
  }
  auto* buttons = CDialogButtons::Make(this, kHelpContext);
  layout->addStretch(1);
  layout->addWidget(buttons);
  connect(m_boxes[kUpdateExisting], &QCheckBox::clicked, this, &CDlgUpdateFolder::OnUpdateExisting);
  connect(m_boxes[kCreateThumbnails], &QCheckBox::clicked, this, &CDlgUpdateFolder::OnCreateThumbnails);
  // Setting a box from code doesn't emit clicked, hence the direct calls. The order matters: with
  // updating on and thumbnail creation off, the first call enables the reload box and the second
  // disables it again.
  OnUpdateExisting();
  OnCreateThumbnails();
}

void CDlgUpdateFolder::OnUpdateExisting() {
  QCheckBox* reload = m_boxes[kReloadThumbnails];
  reload->setEnabled(m_boxes[kUpdateExisting]->isChecked());
  // Unticked as well as disabled, because accept() stores the tick without looking at the enabled
  // state.
  if (!reload->isEnabled()) reload->setChecked(false);
}

void CDlgUpdateFolder::OnCreateThumbnails() {
  const bool create = m_boxes[kCreateThumbnails]->isChecked();
  if (create) {
    // Reloading also depends on updating existing files, so it isn't enabled unconditionally like
    // the external box. Both return unticked after having been switched off.
    m_boxes[kReloadThumbnails]->setEnabled(m_boxes[kUpdateExisting]->isChecked());
    m_boxes[kExternalThumbnails]->setEnabled(true);
    return;
  }
  for (EBox box : {kReloadThumbnails, kExternalThumbnails}) {
    m_boxes[box]->setChecked(false);
    m_boxes[box]->setEnabled(false);
  }
}

void CDlgUpdateFolder::accept() {
  for (int box = 0; box < 8; ++box) *Field(m_settings, box) = m_boxes[box]->isChecked();
  // Only the one bit is changed: with flag 0x100, a stored 0x103 becomes 0x003 when the box is
  // off.
  if (m_boxes[kNoEmbeddedMetadata]->isChecked())
    m_settings.Setting9 |= FOLDER_NO_EMBEDDED_METADATA;
  else
    m_settings.Setting9 &= ~FOLDER_NO_EMBEDDED_METADATA;
  if (!m_settings.Setting1 && !m_settings.Setting2 && !m_settings.Setting3) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(467), QString(), true));
    return;
  }
  QDialog::accept();
}
