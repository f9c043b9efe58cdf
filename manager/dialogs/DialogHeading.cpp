#include "manager/dialogs/DialogHeading.h"

#include <QHBoxLayout>
#include <QLabel>

#include "manager/shell/AlphaPic.h"
#include "manager/shell/Msg.h"


CDialogHeading::CDialogHeading(QWidget* parent, int titleId, int textId)
    : QWidget(parent), m_picture(new CAlphaPic(this)), m_text(new QLabel(this)) {
  setObjectName(QStringLiteral("heading"));
  m_picture->setObjectName(QStringLiteral("picture"));
  m_picture->setFixedSize(48, 48);
  m_text->setObjectName(QStringLiteral("headingText"));
  m_text->setWordWrap(true);
  m_text->setTextFormat(Qt::RichText);
  m_text->setText(QStringLiteral("<b>%1</b><br>%2").arg(CMsg(titleId).Text().toHtmlEscaped(),
                                                         CMsg(textId).Text().toHtmlEscaped()));
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_picture, 0, Qt::AlignTop);
  layout->addWidget(m_text, 1);
}

