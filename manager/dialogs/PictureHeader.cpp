/*
 * Fills a dialog's header with a picture and a rich-text label in one row.
 */
#include "manager/dialogs/PictureHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QString>

QWidget* CPictureHeader::Arrange(QWidget* header, QWidget* picture, const QString& title, const QString& text) {
  auto* label =
      new QLabel(QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped()), header);
  label->setObjectName(QStringLiteral("header"));
  label->setWordWrap(true);
  label->setTextFormat(Qt::RichText);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  // Top alignment keeps the picture level with the title when the text wraps over many lines.
  row->addWidget(picture, 0, Qt::AlignTop);
  row->addWidget(label, 1);
  return header;
}
