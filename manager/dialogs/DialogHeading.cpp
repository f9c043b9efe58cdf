/*
 * Lays out a dialog's picture beside its heading and carries a changed picture back into the
 * library. Both constructors end in SetHeading, and the picture is filled afterwards through
 * SetBuiltInPicture or SetThumbnail. RememberPicture has to run after that fill and before the
 * user can edit, because StoreChangedPicture compares the control's current hash with the one
 * taken there.
 */
#include "manager/dialogs/DialogHeading.h"

#include <QHBoxLayout>
#include <QLabel>

#include <memory>

#include "core/db/DB.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItem.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/Msg.h"

namespace {
constexpr int kPictureSide = 48;
}

CDialogHeading::CDialogHeading(QWidget* parent, const QString& title, const QString& text)
    : QWidget(parent), m_picture(new CAlphaPic(this)), m_text(new QLabel(this)) {
  setObjectName(QStringLiteral("heading"));
  m_picture->setObjectName(QStringLiteral("picture"));
  m_picture->setFixedSize(kPictureSide, kPictureSide);
  m_text->setObjectName(QStringLiteral("headingText"));
  m_text->setWordWrap(true);
  m_text->setTextFormat(Qt::RichText);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_picture, 0, Qt::AlignTop);
  row->addSpacing(6);
  row->addWidget(m_text, 1);
  SetHeading(title, text);
}

CDialogHeading::CDialogHeading(QWidget* parent, int titleId, int textId)
    : CDialogHeading(parent, CMsg(titleId).Text(), CMsg(textId).Text()) {}

void CDialogHeading::SetHeading(const QString& title, const QString& text) {
  // Both texts go into one arg call, so a "%2" inside the title stays literal; two chained calls
  // would replace it with the explanation.
  m_text->setText(QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
}

void CDialogHeading::SetBuiltInPicture(int resourceId) { m_picture->SetPicture(resourceId, kPictureSide); }

bool CDialogHeading::SetThumbnail(int64_t thumbnailId) {
  // Row numbers start at 1, and 0 in an item means it has no thumbnail, so such a call ends before
  // a connection is asked for.
  if (thumbnailId < 1) return false;
  CDB* db = CDB::GetDB(false);
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  if (!db || !db->IsOpen() || !db->GetThumbnailImage(thumbnailId, data, size) || !data || size == 0) return false;
  m_picture->SetPicture(QByteArray(reinterpret_cast<const char*>(data.get()), static_cast<int>(size)));
  return true;
}

void CDialogHeading::RememberPicture() { m_hashAtStart = m_picture->Hash(); }

bool CDialogHeading::StoreChangedPicture(CDBItem& item) {
  if (m_picture->Hash() == m_hashAtStart || m_picture->IsDefaultPicture()) return false;
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) return false;
  // The old row goes first, while item.ThumbnailID still names it; the assignment below overwrites
  // that number.
  if (item.ThumbnailID > 0) db->DeleteThumbnail(item.ThumbnailID);
  const QByteArray& bytes = m_picture->Bytes();
  item.ThumbnailID = bytes.isEmpty() ? 0
                                     : db->AddThumbnail(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                        static_cast<uint32_t>(bytes.size()), 1);
  CDBStatement st(db->Handle(), "UPDATE Files SET ThumbnailID=?2 WHERE ID=?1");
  st.BindInt64(1, item.ID);
  st.BindInt64(2, item.ThumbnailID);
  st.Step();
  return true;
}
