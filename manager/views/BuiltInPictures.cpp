/*
 * Draws the manager's icons with vector shapes instead of loading image files. Picture and
 * MediaIcon each prepare a transparent image and scale the painter so that all shapes can use one
 * 56 by 56 grid. Picture goes through Known and Paint, which combine the shape helpers by id,
 * while MediaIcon picks a shape by name. The helpers set their own pen and brush and leave them
 * changed, and later shapes cover earlier ones, so the order of calls matters.
 */
#include "manager/views/BuiltInPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kFolderColour(0xE8, 0xB0, 0x40);
const QColor kInk(0x44, 0x55, 0x66);
const QColor kPaper(0xFA, 0xFA, 0xFA);
const QColor kLightInk(0xD0, 0xD8, 0xE0);  // the ink on dark rows

void Folder(QPainter& p, const QColor& colour) {
  QPainterPath path;
  path.moveTo(4, 14);
  path.lineTo(20, 14);
  path.lineTo(25, 19);
  path.lineTo(52, 19);
  path.lineTo(52, 48);
  path.lineTo(4, 48);
  path.closeSubpath();
  p.setPen(QPen(colour.darker(130), 1.5));
  p.setBrush(colour);
  p.drawPath(path);
  // The lighter front covers the body from y = 24 down, leaving the tab and a darker strip above
  // it.
  p.setBrush(colour.lighter(115));
  p.drawRect(QRectF(4, 24, 48, 24));
}

// `at` is the baseline of the note's head, and the stem rises 16 * scale from it. With (16, 46)
// and scale 2 the stem runs from (28, 46) to (28, 14).
void Note(QPainter& p, QPointF at, qreal scale, const QColor& ink = kInk) {
  p.setPen(QPen(ink, 2.0 * scale));
  p.drawLine(at + QPointF(6 * scale, 0), at + QPointF(6 * scale, -16 * scale));
  p.drawLine(at + QPointF(6 * scale, -16 * scale), at + QPointF(14 * scale, -12 * scale));
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawEllipse(at + QPointF(2.5 * scale, 0), 4 * scale, 3 * scale);
}

void Film(QPainter& p, const QRectF& box, const QColor& ink = kInk) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawRoundedRect(box, 2, 2);
  p.setBrush(kPaper);
  // The hole size follows the height and also sets the loop's step, so the box needs a positive
  // height. A 48 by 32 box at x = 4 gives holes of 4 units at x = 8, 16.8, 25.6, 34.4 and 43.2;
  // the loop's bound keeps the last one inside the right edge.
  const qreal hole = box.height() / 8;
  for (qreal x = box.left() + hole; x < box.right() - hole; x += hole * 2.2) {
    p.drawRect(QRectF(x, box.top() + hole * 0.6, hole, hole));
    p.drawRect(QRectF(x, box.bottom() - hole * 1.6, hole, hole));
  }
  p.setBrush(QColor(0x9C, 0xC8, 0xF0));
  // The inset of 2.4 holes clears both rows, which end 1.6 holes from the edges.
  p.drawRect(box.adjusted(hole, hole * 2.4, -hole, -hole * 2.4));
}

void Photo(QPainter& p, const QRectF& box, const QColor& ink = kInk) {
  p.setPen(QPen(ink, 1.5));
  p.setBrush(kPaper);
  p.drawRect(box);
  QPainterPath hills;
  hills.moveTo(box.left() + 2, box.bottom() - 2);
  // Peaks and valley are fractions of the box, so the hills keep their shape in any size.
  hills.lineTo(box.left() + box.width() * 0.4, box.top() + box.height() * 0.45);
  hills.lineTo(box.left() + box.width() * 0.6, box.top() + box.height() * 0.65);
  hills.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.5);
  hills.lineTo(box.right() - 2, box.bottom() - 2);
  hills.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x5A, 0xA0, 0x50));
  p.drawPath(hills);
  p.setBrush(QColor(0xF0, 0xC0, 0x30));
  p.drawEllipse(QPointF(box.right() - box.width() * 0.25, box.top() + box.height() * 0.3), box.width() / 10,
                box.width() / 10);
}

void Sheet(QPainter& p) {
  QPainterPath path;
  path.moveTo(12, 4);
  path.lineTo(36, 4);
  path.lineTo(46, 14);
  path.lineTo(46, 52);
  path.lineTo(12, 52);
  path.closeSubpath();
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(kPaper);
  p.drawPath(path);
  // These two lines draw the fold at the corner the outline cuts off.
  p.drawLine(QPointF(36, 4), QPointF(36, 14));
  p.drawLine(QPointF(36, 14), QPointF(46, 14));
}

// Lines are 7 units apart: four from y = 24 end at y = 45, still inside the sheet, whose bottom is
// 52.
void Lines(QPainter& p, qreal left, qreal top, int count) {
  p.setPen(QPen(kInk, 2));
  for (int i = 0; i < count; ++i) p.drawLine(QPointF(left, top + i * 7), QPointF(left + 22, top + i * 7));
}

void Globe(QPainter& p) {
  p.setPen(QPen(QColor(0x2A, 0x6E, 0xBB), 2));
  p.setBrush(QColor(0xD8, 0xE8, 0xF8));
  p.drawEllipse(QPointF(28, 28), 20, 20);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(28, 28), 9, 20);
  p.drawLine(QPointF(8, 28), QPointF(48, 28));
  // At 10 units from the centre the circle is about 17.3 wide to each side, so lines reaching 16
  // stay inside it.
  p.drawLine(QPointF(12, 18), QPointF(44, 18));
  p.drawLine(QPointF(12, 38), QPointF(44, 38));
}

void Device(QPainter& p) {
  p.setPen(QPen(kInk, 2));
  p.setBrush(QColor(0x30, 0x38, 0x40));
  p.drawRoundedRect(QRectF(6, 10, 44, 28), 3, 3);
  p.setBrush(QColor(0x9C, 0xC8, 0xF0));
  p.drawRect(QRectF(10, 14, 36, 20));
  p.drawLine(QPointF(28, 38), QPointF(28, 45));
  p.drawLine(QPointF(18, 46), QPointF(38, 46));
}

// Only 910, 911 and 912 take `ink`, since they are drawn straight on the transparent ground; the
// others have a body of their own behind their details and keep fixed colours.
void Paint(QPainter& p, int id, const QColor& ink) {
  switch (id) {
    case 134: Sheet(p); Lines(p, 18, 24, 4); break;
    case 136: Folder(p, kFolderColour); break;
    case 138: Folder(p, kFolderColour); Note(p, QPointF(22, 44), 1.0); break;
    case 139: Folder(p, kFolderColour); Film(p, QRectF(14, 27, 28, 18)); break;
    case 140: Folder(p, kFolderColour); Photo(p, QRectF(16, 26, 24, 19)); break;
    case 141: Folder(p, QColor(0x7A, 0x9C, 0xC0)); break;
    case 142:
      Folder(p, QColor(0x6C, 0xB0, 0x70));
      p.setPen(QPen(kPaper, 2.5));
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
      // starts at 30 and spans 280, leaving an 80 degree gap on the right.
      p.drawArc(QRectF(19, 25, 18, 18), 30 * 16, 280 * 16);
      break;
    case 175: Device(p); break;
    // At scale 0.6 the note's stem tops out at y = 38.4, just below the third line at y = 36.
    case 196: Sheet(p); Lines(p, 18, 22, 3); Note(p, QPointF(24, 48), 0.6); break;
    case 257: Globe(p); break;
    case 910: Note(p, QPointF(16, 46), 2.0, ink); break;
    case 911: Film(p, QRectF(4, 12, 48, 32), ink); break;
    case 912: Photo(p, QRectF(5, 9, 46, 38), ink); break;
    default: break;
  }
}

// Must list the same ids as Paint's switch: an id missing here gives a null image, and one missing
// there a fully transparent image.
bool Known(int id) {
  for (int known : {134, 136, 138, 139, 140, 141, 142, 175, 196, 257, 910, 911, 912})
    if (id == known) return true;
  return false;
}

}  // namespace

QImage CBuiltInPictures::Picture(int id, int side, bool onDark) {
  if (!Known(id) || side <= 0) return QImage();
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Maps the 56-unit grid to the asked size; a side of 28 halves every coordinate and pen width.
  p.scale(side / 56.0, side / 56.0);
  Paint(p, id, onDark ? kLightInk : kInk);
  return image;
}

QImage CBuiltInPictures::MediaIcon(const QString& name, bool onDark) {
  const QColor ink = onDark ? kLightInk : kInk;
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(16 / 56.0, 16 / 56.0);
  if (name == QStringLiteral("IDB_PNG_VIDEO_16")) {
    Film(p, QRectF(2, 10, 52, 36), ink);
  } else if (name == QStringLiteral("IDB_PNG_MUSIC_16")) {
    Note(p, QPointF(14, 46), 2.3, ink);
  } else if (name == QStringLiteral("IDB_PNG_PHOTO_16")) {
    Photo(p, QRectF(3, 8, 50, 40), ink);
  } else {
    // An unknown name gives a null image, which a caller can tell from a drawn one with isNull().
    return QImage();
  }
  return image;
}
