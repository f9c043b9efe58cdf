/*
 * Chooses and paints the folder tree's pictures. GetFolderImage turns a record into an index, and
 * Icon looks that index up in kImages and has Paint draw it. A picture is either a monitor or a
 * coloured folder with an optional mark on top. The indices returned by GetFolderImage must stay
 * in step with the order of kImages.
 */
#include "manager/views/FolderImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

#include "core/library/DBItemFolder.h"

namespace {

constexpr int kSide = 16;

// kScreen is not a mark on a folder: it makes Paint draw the monitor instead. The others are drawn
// over the folder.
enum EMark { kNone, kSheet, kFilm, kPicture, kNote, kScreen };

struct CImageSpec {
  QRgb colour;
  EMark mark;
};

// By index: 0 monitor, 1 yellow, 2 green, 3 blue, 4 video root, 5 photo root,
// 6 music root, 7-9 and 11 with a sheet, 10 cyan, 12-13 purple.
constexpr std::array<CImageSpec, CFolderImages::kCount> kImages = {{
    {0xff5f7f9f, kScreen}, {0xfff0c04a, kNone},  {0xff55b255, kNone},  {0xff4f86d0, kNone},
    {0xfff0c04a, kFilm},   {0xfff0c04a, kPicture}, {0xfff0c04a, kNote}, {0xfff0c04a, kSheet},
    {0xff55b255, kSheet},  {0xff4f86d0, kSheet}, {0xff3fbcc8, kNone},  {0xff3fbcc8, kSheet},
    {0xff9a5fc0, kNone},   {0xff9a5fc0, kSheet},
}};

// Most outline points lie on half coordinates, so the 1-pixel pen is centred on a pixel: a line at
// x = 1.5 covers pixel 1 and stays sharp with antialiasing on.
void Folder(QPainter& p, const QColor& colour) {
  QPainterPath path;
  path.moveTo(1.5, 3.5);
  path.lineTo(6, 3.5);
  path.lineTo(7.5, 5);
  path.lineTo(14.5, 5);
  path.lineTo(14.5, 13.5);
  path.lineTo(1.5, 13.5);
  path.closeSubpath();
  p.setPen(QPen(colour.darker(150), 1));
  p.setBrush(colour);
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(colour.lighter(125));
  p.drawRect(QRectF(2, 7, 12, 6));
}

// The spec's colour is used for the outline and the stand; the screen's face has a fixed pale
// blue.
void Screen(QPainter& p, const QColor& colour) {
  p.setPen(QPen(colour.darker(140), 1));
  p.setBrush(QColor(0xdd, 0xea, 0xf6));
  p.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 1, 1);
  p.setBrush(colour);
  p.drawRect(QRectF(6, 12, 4, 1.5));
  p.drawRect(QRectF(4, 13.5, 8, 1));
}

void Mark(QPainter& p, EMark mark) {
  p.setPen(QPen(QColor(0x45, 0x4f, 0x5c), 1));
  switch (mark) {
    case kSheet:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(8.5, 7.5, 5, 6));
      p.drawLine(QPointF(9.5, 9.5), QPointF(12.5, 9.5));
      p.drawLine(QPointF(9.5, 11.5), QPointF(12.5, 11.5));
      break;
    case kFilm:
      p.setBrush(QColor(0x45, 0x4f, 0x5c));
      p.drawRect(QRectF(4.5, 8, 7, 4.5));
      p.setPen(QPen(Qt::white, 1));
      // Draws three holes, at x = 5.5, 7.5 and 9.5; 11.5 fails the test.
      for (qreal x = 5.5; x < 11.5; x += 2) p.drawPoint(QPointF(x, 9));
      break;
    case kPicture:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 7.5, 7, 5));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x2e, 0x9d, 0x4a));
      p.drawPolygon(QPolygonF({QPointF(5, 12), QPointF(8, 9), QPointF(11, 12)}));
      break;
    case kNote:
      p.setBrush(QColor(0x45, 0x4f, 0x5c));
      p.drawEllipse(QRectF(5.5, 10.5, 2.5, 2));
      p.drawLine(QPointF(8, 11.5), QPointF(8, 7.5));
      p.drawLine(QPointF(8, 7.5), QPointF(10.5, 8.5));
      break;
    // These draw nothing; they are listed so that the switch names every mark.
    case kNone:
    case kScreen:
      break;
  }
}

QIcon Paint(const CImageSpec& spec) {
  QPixmap pixmap(kSide, kSide);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  if (spec.mark == kScreen) {
    Screen(p, QColor::fromRgba(spec.colour));
  } else {
    Folder(p, QColor::fromRgba(spec.colour));
    Mark(p, spec.mark);
  }
  // The painter must be finished with the pixmap before the icon takes it.
  p.end();
  return QIcon(pixmap);
}

}  // namespace

// The tests run from strongest to weakest: a stored thumbnail, then the type, then the subtype,
// then the parent. Type 31 gives 8 with a thumbnail and 2 without. A folder of another type with
// subtype 2 gives 5, but 7 once it has a thumbnail, because the subtype is then not looked at.
int CFolderImages::GetFolderImage(const CDBItemFolder& folder) {
  if (folder.ThumbnailID > 0) {
    switch (folder.Type) {
      case 31: return 8;
      case 32: return 9;
      case 33: return 11;
      default: return 7;
    }
  }
  switch (folder.Type) {
    case 31: return 2;
    case 32: return 3;
    case 33: return 10;
    default: break;
  }
  switch (folder.Subtype) {
    case 1: return 4;
    case 2: return 5;
    case 3: return 6;
    default: break;
  }
  // Reached by plain folders only: yellow below a parent, the monitor when ParentID is 0 or less.
  return folder.ParentID > 0 ? 1 : kMonitor;
}

QIcon CFolderImages::Icon(int index) {
  if (index < 0 || index >= kCount) return QIcon();
  return Paint(kImages[index]);
}
