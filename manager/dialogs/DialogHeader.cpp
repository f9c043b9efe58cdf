/*
 * Lays out a dialog's header: a fixed-size picture at the top left and, beside it, a wrapping
 * label with a bold title above the text.
 */
#include "manager/dialogs/DialogHeader.h"

#include <QHBoxLayout>
#include <QLabel>

#include "manager/shell/AlphaPic.h"

namespace {
constexpr int kPictureSide = 48;
}

CDialogHeader::CDialogHeader(QWidget* parent, const QString& title, const QString& text)
    : QWidget(parent), m_picture(new CAlphaPic(this)), m_heading(new QLabel(this)) {
  m_picture->setObjectName(QStringLiteral("picture"));
  m_picture->setFixedSize(kPictureSide, kPictureSide);
  m_heading->setObjectName(QStringLiteral("heading"));
  m_heading->setTextFormat(Qt::RichText);
  m_heading->setWordWrap(true);
  // The label renders rich text, so both parts are escaped; a "<" in a title would otherwise start
  // a tag.
  m_heading->setText(QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_picture, 0, Qt::AlignTop);
  row->addWidget(m_heading, 1);
}
