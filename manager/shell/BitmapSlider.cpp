/*
 * Draws a star slider from two transparent strips and turns mouse and key input into a position
 * within the range. LoadBitmaps must come first, since painting and the pixel conversions take
 * their width from the strips. PosToPixel decides where the filled strip ends, and PixelToPos
 * turns a mouse column back into a position. Mouse input goes through DragTo, which reports each
 * step, while keys go through SetPos and report the result once.
 */
#include "manager/shell/BitmapSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The star strips: ten stars 14 pixels apart between columns 19 and 158.
constexpr int kStripWidth = 164;
constexpr int kStripHeight = 14;
constexpr int kFirstStar = 19;
constexpr int kStarPitch = 14;
constexpr int kStars = 10;
constexpr double kPi = 3.14159265358979323846;

// Ten corners, 36 degrees apart, switch between the outer and inner radius to give five points.
// The first angle is -90 degrees, which points up because y grows downward.
QPainterPath Star(const QPointF& centre, qreal outer, qreal inner) {
  QPainterPath path;
  for (int i = 0; i < 10; ++i) {
    const qreal radius = i % 2 == 0 ? outer : inner;
    const qreal angle = -kPi / 2 + i * kPi / 5;
    const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    if (i == 0)
      path.moveTo(point);
    else
      path.lineTo(point);
  }
  path.closeSubpath();
  return path;
}

QPixmap StarStrip(const QColor& fill, const QColor& outline) {
  QPixmap strip(kStripWidth, kStripHeight);
  // A new pixmap has undefined contents, so it is cleared before the stars are drawn.
  strip.fill(Qt::transparent);
  QPainter painter(&strip);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(outline, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(fill);
  for (int i = 0; i < kStars; ++i) {
    // The first centre lies at 19 + 7 = 26 and the last at 19 + 126 + 7 = 152. The extra 0.6
    // lowers the star because its top point reaches 6.4 above the centre while its lower points
    // reach only about 5.2 below.
    const QPointF centre(kFirstStar + i * kStarPitch + kStarPitch / 2.0, kStripHeight / 2.0 + 0.6);
    painter.drawPath(Star(centre, 6.4, 2.7));
  }
  return strip;
}

// `from` moved `share` of the way toward `to`.
QColor Blend(const QColor& from, const QColor& to, double share) {
  // With a = 255, b = 0 and a share of 0.12 this gives 224.4, rounded to 224.
  const auto mix = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

}  // namespace

CBitmapSlider::CBitmapSlider(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CBitmapSlider::~CBitmapSlider() = default;

// The empty stars are drawn from the palette, close to the background, so
// that on a dark palette they do not read as a full rating.
void CBitmapSlider::PaintChannel() {
  const QColor background = palette().color(QPalette::Window);
  const QColor text = palette().color(QPalette::WindowText);
  m_channel = StarStrip(Blend(background, text, 0.12), Blend(background, text, 0.45));
}

void CBitmapSlider::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Only the empty strip depends on the palette. The filled one has fixed colours and is not
  // painted again.
  if (event->type() != QEvent::PaletteChange || !m_loaded) return;
  PaintChannel();
  update();
}

bool CBitmapSlider::LoadBitmaps() {
  PaintChannel();
  m_fill = StarStrip(QColor(0xf6, 0xb4, 0x1c), QColor(0xc2, 0x83, 0x06));
  setFixedSize(m_channel.size());
  m_loaded = true;
  update();
  return true;
}

// Emits no signal, so a host can set the value without hearing its own change. Key handling emits
// separately afterwards.
void CBitmapSlider::SetPos(int position) {
  m_position = std::max(std::min(position, m_maximum), m_minimum);
  update();
}

int CBitmapSlider::Rating() const { return std::clamp(m_position - 1, 0, 10); }

// SetPos clamps once more to the range, so rating 10 needs a maximum of at least 11.
void CBitmapSlider::SetRating(int rating) { SetPos(std::clamp(rating, 0, 10) + 1); }

int CBitmapSlider::SetPageSize(int size) { return std::exchange(m_pageSize, size); }

void CBitmapSlider::SetMargin(int left, int right) {
  m_leftMargin = left;
  m_rightMargin = right;
}

// With range 0..11, margins of 5 and the 164-pixel strip, 154 pixels are shared by 11 positions,
// 14 each. Rating 3 is position 4, at 5 + 4 * 14 = 61, where the third star ends.
int CBitmapSlider::PosToPixel(int position) const {
  const double share = static_cast<double>(position - m_minimum) / (m_maximum - m_minimum);
  return m_leftMargin + static_cast<int>(share * (m_channel.width() - m_leftMargin - m_rightMargin));
}

// The cast cuts off the fraction. With the same settings column 70 gives 65 / 154 * 11, about
// 4.64, and so position 4.
int CBitmapSlider::PixelToPos(int column) const {
  const double share = static_cast<double>(column - m_leftMargin) / (m_channel.width() - m_rightMargin - m_leftMargin);
  return static_cast<int>(share * (m_maximum - m_minimum) + m_minimum);
}

QSize CBitmapSlider::sizeHint() const { return m_loaded ? m_channel.size() : QSize(kStripWidth, kStripHeight); }

void CBitmapSlider::paintEvent(QPaintEvent*) {
  if (!m_loaded) return;
  QStylePainter painter(this);
  // The clamp keeps both source rectangles below inside the strips.
  const int split = std::clamp(PosToPixel(m_position), 0, m_channel.width());
  const int height = m_channel.height();
  // Each pixel column comes from just one strip, at the same offset in source and target. Laying
  // one strip over the other would let the empty stars show through the soft edges of the filled
  // ones.
  painter.drawPixmap(split, 0, m_channel, split, 0, m_channel.width() - split, height);
  painter.drawPixmap(0, 0, m_fill, 0, 0, split, height);
  if (m_drawFocusRect && hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
  }
}

void CBitmapSlider::DragTo(int column) {
  // The button can be held while the mouse leaves the control, so columns outside the strip do
  // arrive. The margins must leave room between them, as std::clamp needs its lower bound not
  // above the upper one.
  column = std::clamp(column, m_leftMargin, m_channel.width() - m_rightMargin);
  if (column == PosToPixel(m_position)) return;
  m_position = std::max(std::min(PixelToPos(column), m_maximum), m_minimum);
  update();
  Q_EMIT PositionChanging(m_position);
}

// The press itself already moves the position through DragTo, so a plain click works without any
// mouse movement.
void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  m_dragging = true;
  DragTo(event->position().toPoint().x());
  update();
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
  if (m_dragging) DragTo(event->position().toPoint().x());
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  m_dragging = false;
  update();
  // Sent once at the end of a click or drag, even when the position is the same as before.
  Q_EMIT PositionChanged(m_position);
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event) {
  int target = 0;
  switch (event->key()) {
    case Qt::Key_PageUp: target = m_position - m_pageSize; break;
    case Qt::Key_PageDown: target = m_position + m_pageSize; break;
    case Qt::Key_End: target = m_maximum; break;
    case Qt::Key_Home: target = m_minimum; break;
    case Qt::Key_Left:
    case Qt::Key_Up: target = m_position - 1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: target = m_position + 1; break;
    // Other keys go to the base class, which lets the parent handle them.
    default: return QWidget::keyPressEvent(event);
  }
  // The target may lie outside the range and is clamped here. With range 0..11 and page size 14,
  // Page Down from 3 asks for 17 and ends at 11.
  SetPos(target);
  Q_EMIT PositionChanged(m_position);
  event->accept();
}

void CBitmapSlider::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void CBitmapSlider::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}
