/*
 * Draws the icons with QPainter when they are asked for and keeps none of them.
 * CCommandIcons::Icon finds the id in kPictures and passes that row's paint function to Painted,
 * which runs it once for each of six pixmap sizes; AppIcon and AppPicture run PaintApp under the
 * same scaling. The paint functions build on a few shape helpers, which change the painter's pen
 * and brush and leave them so. The order of calls within a picture therefore matters, both for
 * what covers what and for the colours the next shape gets.
 */
#include "manager/shell/CommandIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <utility>

#include "manager/shell/CommandIds.h"

namespace {

using namespace vxm::cmd;
using Paint = void (*)(QPainter&);

// Every picture is drawn on a 16 x 16 grid and scaled.
const QColor kGreen(0x2e, 0x9d, 0x4a);
const QColor kRed(0xc6, 0x32, 0x32);
const QColor kBlue(0x2f, 0x6f, 0xba);
const QColor kAmber(0xe0, 0x9a, 0x1a);
const QColor kInk(0x45, 0x4f, 0x5c);
const QColor kPaper(0xfa, 0xfa, 0xf7);
const QColor kFolder(0xf0, 0xc0, 0x4a);

// The width is in grid units and scales with the picture: 1.2 becomes 2.4 pixels at 32 pixels.
// Round caps reach half the width past each end point, so shapes near the edge need that much
// room.
QPen Outline(const QColor& color, qreal width = 1.2) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The circle runs from 1.5 to 14.5 and its pen adds 0.6 outside, which keeps it within the grid.
// The disc's pen and brush stay set, so callers choose their own before drawing on top.
void Disc(QPainter& p, const QColor& color) {
  p.setPen(Outline(color.darker(130)));
  p.setBrush(color);
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

// Points right, with its tip halfway down the right side of the box. It leaves no pen and `color`
// as the brush, which PaintNext relies on.
void Triangle(QPainter& p, const QRectF& box, const QColor& color) {
  QPainterPath path;
  path.moveTo(box.left(), box.top());
  path.lineTo(box.right(), box.center().y());
  path.lineTo(box.left(), box.bottom());
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(path);
}

// The strokes are laid out around the origin with the tip at the left, so moving the origin to (8,
// 8) first makes the rotation turn about the centre. The y axis points down, so positive angles
// turn clockwise: 90 takes the tip from (-4.5, 0) to (0, -4.5), which is up.
void Arrow(QPainter& p, qreal angle) {
  p.save();
  p.translate(8, 8);
  p.rotate(angle);
  p.setPen(Outline(kBlue, 2.2));
  p.drawLine(QPointF(5, 0), QPointF(-4.5, 0));
  p.drawLine(QPointF(-4.5, 0), QPointF(-0.5, -4));
  p.drawLine(QPointF(-4.5, 0), QPointF(-0.5, 4));
  p.restore();
}

// The tab takes 40% of the width and slopes down to the body by 50%. For the box (1, 2, 12, 10) it
// runs from x 1 to 5.8 at y 3 and meets the body at (7, 4.5).
void FolderShape(QPainter& p, const QRectF& box) {
  QPainterPath path;
  path.moveTo(box.left(), box.top() + 1);
  path.lineTo(box.left() + box.width() * 0.4, box.top() + 1);
  path.lineTo(box.left() + box.width() * 0.5, box.top() + 2.5);
  path.lineTo(box.right(), box.top() + 2.5);
  path.lineTo(box.right(), box.bottom());
  path.lineTo(box.left(), box.bottom());
  path.closeSubpath();
  p.setPen(Outline(kFolder.darker(150)));
  p.setBrush(kFolder);
  p.drawPath(path);
}

// The round caps of the 2.2 pen add 1.1 to each arm, so a `half` of 3.5 really reaches 4.6 from
// the centre.
void Plus(QPainter& p, const QPointF& centre, qreal half, const QColor& color) {
  p.setPen(Outline(color, 2.2));
  p.drawLine(centre - QPointF(half, 0), centre + QPointF(half, 0));
  p.drawLine(centre - QPointF(0, half), centre + QPointF(0, half));
}

void Sheet(QPainter& p) {
  p.setPen(Outline(kInk));
  p.setBrush(kPaper);
  p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1, 1);
}

void Screen(QPainter& p) {
  p.setPen(Outline(kInk));
  p.setBrush(QColor(0x3a, 0x44, 0x52));
  p.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 1, 1);
  p.drawLine(QPointF(5, 14), QPointF(11, 14));
  p.drawLine(QPointF(8, 11.5), QPointF(8, 14));
}

void PaintAdd(QPainter& p) {
  Disc(p, kGreen);
  Plus(p, QPointF(8, 8), 3.5, Qt::white);
}

void PaintProperties(QPainter& p) {
  Sheet(p);
  p.setPen(Outline(kBlue, 1.4));
  for (qreal y : {5.0, 8.0, 11.0}) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
}

void PaintDelete(QPainter& p) {
  p.setPen(Outline(kRed, 2.6));
  p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
  p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void PaintRefreshArrow(QPainter& p, const QRectF& box, const QColor& color) {
  p.setPen(Outline(color, 1.8));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The arc
  // starts at 60 degrees and sweeps 280, leaving a gap of 80 degrees on the right.
  p.drawArc(box, 60 * 16, 280 * 16);
  // The arc's start point, where the head belongs: the cosine of 60 degrees is 0.5, and the sine
  // of 0.866 puts it about 0.07 of the height below the top. The box (2.5, 2.5, 11, 11) gives
  // roughly (10.75, 3.27).
  const QPointF tip(box.center().x() + box.width() / 2 * 0.5, box.top() + box.height() * 0.07);
  p.drawLine(tip, tip + QPointF(-2.8, -1.2));
  p.drawLine(tip, tip + QPointF(-0.6, 2.8));
}

void PaintUpdateFolder(QPainter& p) {
  FolderShape(p, QRectF(1, 2, 12, 10));
  // The white circle blanks out the folder's corner so that the small green arrow stays readable;
  // it has to come between the two.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(7, 7, 8.5, 8.5));
  PaintRefreshArrow(p, QRectF(8.2, 8.2, 6, 6), kGreen);
}

void PaintRefresh(QPainter& p) { PaintRefreshArrow(p, QRectF(2.5, 2.5, 11, 11), kGreen); }
void PaintBack(QPainter& p) { Arrow(p, 0); }
void PaintUp(QPainter& p) { Arrow(p, 90); }
void PaintDown(QPainter& p) { Arrow(p, 270); }
// A repeat sign: two bars of a rounded loop, each ending in its own arrowhead.
void PaintLoop(QPainter& p) {
  p.setPen(Outline(kBlue, 1.7));
  p.setBrush(Qt::NoBrush);
  QPainterPath top;
  top.moveTo(2.5, 9);
  top.lineTo(2.5, 6);
  // The control point is the square corner itself, which rounds the turn between the vertical and
  // the horizontal part.
  top.quadTo(2.5, 4, 4.5, 4);
  top.lineTo(12, 4);
  QPainterPath bottom;
  bottom.moveTo(13.5, 7);
  bottom.lineTo(13.5, 10);
  bottom.quadTo(13.5, 12, 11.5, 12);
  bottom.lineTo(4, 12);
  p.drawPath(top);
  p.drawPath(bottom);
  // `back` is the direction from the tip to the base of the head: -1 puts the upper head's base at
  // x 10.7 behind its tip at 13.3, and 1 puts the lower one's at 5.3. The bars stop at x 12 and x
  // 4, so their round caps do not stick out past the tips.
  for (const auto& [tip, back] : {std::pair{QPointF(13.3, 4), -1.0}, std::pair{QPointF(2.7, 12), 1.0}}) {
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip + QPointF(2.6 * back, -2.2));
    head.lineTo(tip + QPointF(2.6 * back, 2.2));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPath(head);
  }
}

void PaintShuffle(QPainter& p) {
  p.setPen(Outline(kInk, 1.6));
  p.drawLine(QPointF(2.5, 4.5), QPointF(12.5, 11.5));
  p.drawLine(QPointF(2.5, 11.5), QPointF(12.5, 4.5));
  // Each short stroke forms an arrowhead together with the end of the diagonal it touches.
  p.drawLine(QPointF(12.5, 4.5), QPointF(9.5, 4.5));
  p.drawLine(QPointF(12.5, 11.5), QPointF(9.5, 11.5));
}

void PaintPlay(QPainter& p) { Triangle(p, QRectF(3.5, 2, 10, 12), kGreen); }

void PaintPlayToDevice(QPainter& p) {
  Screen(p);
  Triangle(p, QRectF(6, 4.5, 4.5, 5), kGreen.lighter(140));
}

void PaintTranscode(QPainter& p) {
  p.setPen(Outline(kAmber.darker(120), 2));
  p.drawLine(QPointF(2.5, 5.5), QPointF(12.5, 5.5));
  p.drawLine(QPointF(12.5, 5.5), QPointF(9.5, 2.5));
  p.drawLine(QPointF(13.5, 10.5), QPointF(3.5, 10.5));
  p.drawLine(QPointF(3.5, 10.5), QPointF(6.5, 13.5));
}

void PaintStartServer(QPainter& p) {
  Disc(p, kGreen);
  Triangle(p, QRectF(6.2, 4.8, 5, 6.4), Qt::white);
}

void PaintStopServer(QPainter& p) {
  Disc(p, kRed);
  // Disc has left its red brush and outline pen behind, so both are replaced before the square is
  // drawn.
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(5.5, 5.5, 5, 5));
}

void PaintPending(QPainter& p) {
  Disc(p, kAmber);
  p.setPen(Outline(Qt::white, 1.6));
  p.drawLine(QPointF(8, 8), QPointF(8, 4.5));
  p.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
}

void PaintStop(QPainter& p) {
  p.setPen(Outline(kInk));
  p.setBrush(kInk);
  p.drawRect(QRectF(3.5, 3.5, 9, 9));
}

void PaintPause(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawRect(QRectF(3.5, 3, 3, 10));
  p.drawRect(QRectF(9.5, 3, 3, 10));
}

void Speaker(QPainter& p) {
  QPainterPath path;
  path.moveTo(2, 6);
  path.lineTo(4.5, 6);
  path.lineTo(8, 3);
  path.lineTo(8, 13);
  path.lineTo(4.5, 10);
  path.lineTo(2, 10);
  path.closeSubpath();
  p.setPen(Outline(kInk));
  p.setBrush(kInk);
  p.drawPath(path);
}

void PaintMute(QPainter& p) {
  Speaker(p);
  p.setPen(Outline(kRed, 1.6));
  p.drawLine(QPointF(10, 6), QPointF(14, 10));
  p.drawLine(QPointF(14, 6), QPointF(10, 10));
}

void PaintUnmute(QPainter& p) {
  Speaker(p);
  p.setPen(Outline(kInk, 1.3));
  p.setBrush(Qt::NoBrush);
  // Each arc spans 50 degrees either side of three o'clock, so the waves open towards the speaker;
  // their outermost points lie at x 12 and x 14.
  p.drawArc(QRectF(6, 5, 6, 6), -50 * 16, 100 * 16);
  p.drawArc(QRectF(5, 3, 9, 10), -50 * 16, 100 * 16);
}

void PaintNext(QPainter& p) {
  Triangle(p, QRectF(2.5, 3, 8, 10), kInk);
  // Drawn with the ink brush and the missing pen that Triangle leaves, so it must follow that call
  // directly.
  p.drawRect(QRectF(11, 3, 2.5, 10));
}

// Mirrors PaintNext by mapping x to 16 - x: the bar at 11 to 13.5 lands at 2.5 to 5. The shift
// must come before the negative scale, or the picture would fall left of the grid.
void PaintPrevious(QPainter& p) {
  p.save();
  p.translate(16, 0);
  p.scale(-1, 1);
  PaintNext(p);
  p.restore();
}

void PaintHelp(QPainter& p) {
  Disc(p, kBlue);
  QFont font = p.font();
  // A pixel size counts in grid units here and grows with the painter's scale, to 22 pixels in a
  // 32 pixel icon. A point size would also depend on the resolution of the device.
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
}

void PaintOptions(QPainter& p) {
  p.setPen(Outline(kInk, 1.4));
  for (qreal y : {4.0, 8.0, 12.0}) p.drawLine(QPointF(2, y), QPointF(14, y));
  p.setBrush(kBlue);
  p.setPen(Outline(kBlue.darker(130)));
  // The knobs come after the lines so that they cover them.
  for (const QPointF& knob : {QPointF(10, 4), QPointF(5, 8), QPointF(11, 12)}) p.drawEllipse(knob, 1.9, 1.9);
}

void PaintMyFolders(QPainter& p) { FolderShape(p, QRectF(1.5, 2.5, 13, 11)); }

void PaintStatus(QPainter& p) {
  p.setPen(Qt::NoPen);
  const QColor bars[] = {kGreen, kBlue, kAmber};
  const qreal heights[] = {6, 11, 8};
  for (int i = 0; i < 3; ++i) {
    p.setBrush(bars[i]);
    // Every bar stands on y 14, so its top is 14 less its height: the middle one starts at (6.5,
    // 3) and is 11 high.
    p.drawRect(QRectF(2 + i * 4.5, 14 - heights[i], 3.2, heights[i]));
  }
}

void PaintDevices(QPainter& p) { Screen(p); }

void PaintRemotePlayer(QPainter& p) {
  p.setPen(Outline(kInk));
  p.setBrush(QColor(0x5a, 0x64, 0x72));
  p.drawRoundedRect(QRectF(4.5, 1.5, 7, 13), 2, 2);
  Triangle(p, QRectF(6.8, 3.5, 3, 3.5), kGreen.lighter(140));
  p.setBrush(kPaper);
  p.setPen(Qt::NoPen);
  for (qreal y : {9.5, 12.0}) p.drawEllipse(QPointF(8, y), 1, 1);
}

void PaintAddFolder(QPainter& p) {
  FolderShape(p, QRectF(1, 2, 12, 10));
  // Drawn last to lie over the folder's corner. With its round caps the plus reaches 12 + 2.8 +
  // 1.1 = 15.9, just inside the grid.
  Plus(p, QPointF(12, 12), 2.8, kGreen);
}

void PaintAddFile(QPainter& p) {
  Sheet(p);
  Plus(p, QPointF(11.5, 12), 2.8, kGreen);
}

void PaintApp(QPainter& p) {
  p.setPen(Outline(kBlue.darker(140)));
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(1, 1, 14, 14), 3.5, 3.5);
  p.setPen(Outline(Qt::white, 2.2));
  p.drawLine(QPointF(4, 4.5), QPointF(8, 12));
  p.drawLine(QPointF(8, 12), QPointF(12, 4.5));
}

struct CPicture {
  int id;
  Paint paint;
};
// Searched from the top by id, so the order of the rows is free. Several ids may share one paint
// function, as kStartServer and kServerControl do. A new command with a picture needs a row here.
constexpr CPicture kPictures[] = {
    {kAddDropDown, PaintAdd},
    {kProperties, PaintProperties},
    {kDelete, PaintDelete},
    {kUpdateFolder, PaintUpdateFolder},
    {kRefresh, PaintRefresh},
    {kBack, PaintBack},
    {kUp, PaintUp},
    {kPlayLocally, PaintPlay},
    {kPlayToDeviceDropDown, PaintPlayToDevice},
    {kTranscode, PaintTranscode},
    {kStartServer, PaintStartServer},
    {kServerControl, PaintStartServer},
    {kStopServer, PaintStopServer},
    {kServerPending, PaintPending},
    {kPlayerPlay, PaintPlay},
    {kPlayerStop, PaintStop},
    {kPlayerPause, PaintPause},
    {kPlayerResume, PaintPlay},
    {kPlayerMute, PaintMute},
    {kPlayerUnmute, PaintUnmute},
    {kPlayerNext, PaintNext},
    {kPlayerPrevious, PaintPrevious},
    {kPlaylistRemove, PaintDelete},
    {kPlaylistMoveUp, PaintUp},
    {kPlaylistMoveDown, PaintDown},
    {kPlaylistShuffle, PaintShuffle},
    {kLoopPlayback, PaintLoop},
    {kHelp, PaintHelp},
    {kOptions, PaintOptions},
    {kPaneMyFolders, PaintMyFolders},
    {kPaneStatus, PaintStatus},
    {kPaneDevices, PaintDevices},
    {kPaneRemotePlayer, PaintRemotePlayer},
    {kAddDiskFolder, PaintAddFolder},
    {kAddFile, PaintAddFile},
};

// Paints each size from the shapes instead of stretching one bitmap, which keeps the edges sharp.
// Each size gets a fresh painter, so no pen, font or transform left by one run reaches the next.
QIcon Painted(Paint paint) {
  QIcon icon;
  for (int side : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(side, side);
    // A new pixmap has undefined contents, and the pictures do not cover the whole square.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 16 units onto the pixmap: a side of 24 gives a factor of 1.5.
    painter.scale(side / 16.0, side / 16.0);
    paint(painter);
    // Painting has to be finished before the icon takes its copy of the pixmap.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

// Each call paints all the sizes again, so a caller that needs the icon often does better to keep
// it.
QIcon CCommandIcons::Icon(int id) {
  for (const CPicture& picture : kPictures)
    if (picture.id == id) return Painted(picture.paint);
  return QIcon();
}

QIcon CCommandIcons::AppIcon() { return Painted(PaintApp); }

// Returns a QImage, whose pixels can be read or saved without going through a pixmap. A side of
// zero or less gives a null image.
QImage CCommandIcons::AppPicture(int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(side / 16.0, side / 16.0);
  PaintApp(painter);
  return image;
}
