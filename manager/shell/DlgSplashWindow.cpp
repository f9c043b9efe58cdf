/*
 * Draws the splash picture once in code and lays the changing texts over it at each paint. The
 * constructor hands the finished picture to QSplashScreen and prepares the loading text and bottom
 * line. The setters store new lines and ask for an immediate repaint, which reaches drawContents.
 * Text positions are fixed pixels that fit the picture's size, so both have to change together.
 */
#include "manager/shell/DlgSplashWindow.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "core/db/DBFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/WebAddresses.h"

namespace {

constexpr int kStringLoading = 437;
constexpr int kStringVersion = 438;
constexpr int kStripTop = 240;  // the light strip of the bottom line

struct CTextSpot {
  QRect rect;
  QColor colour;
  int flags;
};
// One spot per entry of m_lines, in the same order. The tops are 13 pixels apart, which leaves
// room for the 10-pixel font.
const CTextSpot kLineSpots[3] = {
    {QRect(QPoint(8, 180), QPoint(290, 230)), QColor(240, 240, 240), Qt::AlignLeft | Qt::AlignTop},
    {QRect(QPoint(8, 193), QPoint(290, 230)), QColor(240, 240, 240), Qt::AlignLeft | Qt::AlignTop},
    {QRect(QPoint(8, 206), QPoint(290, 230)), QColor(240, 240, 240), Qt::AlignLeft | Qt::AlignTop},
};
// Lies within the light strip that starts at kStripTop, hence the dark colour.
const CTextSpot kBottomSpot{QRect(QPoint(8, 252), QPoint(500, 265)), QColor(0, 35, 69), Qt::AlignLeft | Qt::AlignBottom};

// Parts without a value are left out along with their spacing: no site means no leading gap, and
// no version means no version word either.
QString MakeBottomLine() {
  const QString site = CWebAddresses::FromBuild().site;
  QString line = (site.isEmpty() ? QString() : site + QStringLiteral("   ")) + QString::fromUtf8("\u00a9 Oskavel");
  const QString version = QString::fromStdString(CDBFuncs::GetFileVersion());
  if (!version.isEmpty()) line += QStringLiteral("   ") + CMsg(kStringVersion).Text() + QStringLiteral(": ") + version;
  return line;
}

// Paints from back to front: the glow, the rings, then the play triangle. It leaves its own pen
// and brush set on the painter.
void PaintEmblem(QPainter& p) {
  const QPointF centre(392, 112);
  QRadialGradient glow(centre, 90);
  glow.setColorAt(0, QColor(120, 190, 255, 170));
  // The same colour at zero opacity, so the glow fades into the background without a visible edge.
  glow.setColorAt(1, QColor(120, 190, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(centre, 90, 90);
  p.setBrush(QColor(255, 255, 255, 36));
  for (int ring = 0; ring < 3; ++ring) {
    // Gives radii 62, 46 and 30, with the opacity falling from 150 to 120 to 90 towards the
    // middle.
    const double radius = 62 - ring * 16;
    p.setPen(QPen(QColor(230, 242, 255, 150 - ring * 30), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
  }
  QPainterPath play;
  play.moveTo(centre + QPointF(-14, -20));
  play.lineTo(centre + QPointF(24, 0));
  play.lineTo(centre + QPointF(-14, 20));
  play.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255));
  p.drawPath(play);
}

}  // namespace

QPixmap CDlgSplashWindow::Picture() {
  // A new pixmap has undefined content; the two gradient fills, above and below kStripTop,
  // together cover every pixel.
  QPixmap picture(kWidth, kHeight);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, kWidth, kStripTop);
  sky.setColorAt(0, QColor(6, 40, 84));
  sky.setColorAt(1, QColor(18, 92, 160));
  p.fillRect(0, 0, kWidth, kStripTop, sky);
  PaintEmblem(p);
  QFont title(QStringLiteral("Sans"));
  title.setPixelSize(34);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(255, 255, 255));
  p.drawText(QRect(24, 40, 300, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vexmira"));
  title.setBold(false);
  title.setPixelSize(26);
  p.setFont(title);
  p.setPen(QColor(170, 210, 250));
  p.drawText(QRect(24, 86, 300, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Media"));
  QLinearGradient strip(0, kStripTop, 0, kHeight);
  strip.setColorAt(0, QColor(236, 242, 248));
  strip.setColorAt(1, QColor(212, 224, 236));
  p.fillRect(0, kStripTop, kWidth, kHeight - kStripTop, strip);
  return picture;
}

// Picture() is static because it runs before the base class exists.
CDlgSplashWindow::CDlgSplashWindow() : QSplashScreen(Picture(), Qt::WindowStaysOnTopHint | Qt::Tool) {
  // Only the status line has a text at first; the two above it stay empty until SetTexts.
  m_lines[2] = CMsg(kStringLoading).Text();
  m_bottomLine = MakeBottomLine();
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(10);
  font.setStyleStrategy(QFont::PreferAntialias);
  setFont(font);
}

void CDlgSplashWindow::SetTexts(const QString& line1, const QString& line2, const QString& line3) {
  m_lines[0] = line1;
  m_lines[1] = line2;
  m_lines[2] = line3;
  RepaintNow();
}

void CDlgSplashWindow::SetStatusText(const QString& text) {
  m_lines[2] = text;
  RepaintNow();
}

// Start-up runs on this thread between the steps, so each change is painted at once.
void CDlgSplashWindow::RepaintNow() {
  // repaint() draws right away, where update() would wait for the event loop. While the window is
  // hidden the stored texts just wait for the next paint.
  if (isVisible()) repaint();
}

// The base class has drawn the picture by now, so only the texts are added.
void CDlgSplashWindow::drawContents(QPainter* painter) {
  // Texts start at the top of their rectangles and may run past them (not clipped).
  for (int i = 0; i < 3; ++i) {
    painter->setPen(kLineSpots[i].colour);
    painter->drawText(kLineSpots[i].rect, kLineSpots[i].flags | Qt::TextDontClip, m_lines[i]);
  }
  painter->setPen(kBottomSpot.colour);
  painter->drawText(kBottomSpot.rect, kBottomSpot.flags | Qt::TextDontClip, m_bottomLine);
}
