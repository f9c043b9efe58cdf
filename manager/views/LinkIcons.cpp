/*
 * Paints one of five icons into a transparent square image, chosen by an exact, case-sensitive
 * name. All shapes use fixed coordinates in a 16 by 16 space, so another image size would need new
 * numbers or a scaled painter.
 */
#include "manager/views/LinkIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr QRgb kRed = 0xC62828;
constexpr QRgb kGreen = 0x2E7D32;
constexpr QRgb kBlue = 0x1E4FA0;
constexpr QRgb kGrey = 0x616161;

// Draws both diagonals between `inset` and 16 - `inset`: an inset of 5 gives lines from 5 to 11 on
// each axis. A larger inset makes a smaller cross.
void Cross(QPainter& p, QColor colour, qreal inset, qreal width) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(inset, inset), QPointF(16 - inset, 16 - inset));
  p.drawLine(QPointF(16 - inset, inset), QPointF(inset, 16 - inset));
}

}  // namespace

QImage CLinkIcons::Icon(const QString& name) {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, so without the fill the area around the shape would
  // show garbage.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (name == QLatin1String("IDB_PNG_CANCEL_16")) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(kRed));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    Cross(p, Qt::white, 5, 1.8);
  } else if (name == QLatin1String("IDB_PNG_STOP_16")) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(kRed));
    p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.5, 1.5);
  } else if (name == QLatin1String("IDB_PNG_DELETE_16")) {
    Cross(p, QColor::fromRgb(kGrey), 3.5, 2.4);
  } else if (name == QLatin1String("IDB_PNG_CHECK_16")) {
    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.5, 12.5);
    tick.lineTo(13.5, 3.5);
    p.setPen(QPen(QColor::fromRgb(kGreen), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
  } else if (name == QLatin1String("IDB_PNG_PAUSE_16")) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(kBlue));
    p.drawRect(QRectF(3.5, 3, 3, 10));
    p.drawRect(QRectF(9.5, 3, 3, 10));
  } else {
    return QImage();
  }
  return image;
}
