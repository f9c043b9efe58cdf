#pragma once
// A horizontal slider drawn from two pictures of the same size: the filled
// picture left of the position, the empty one right of it, with no thumb. As
// the manager's star rating it shows ten stars that turn gold up to the
// position (range 0..11, margins 5, page size 14; position = rating + 1); the
// others are drawn in the palette's colours, close to its background.
// Clicks and drags set the position from the pixel column; Page Up/Down, Home,
// End and the arrow keys step it. Nothing is painted behind the pictures, so
// the parent's background shows. GUI thread only.
#include <QPixmap>
#include <QWidget>

class CBitmapSlider : public QWidget {
  Q_OBJECT
public:
  explicit CBitmapSlider(QWidget* parent = nullptr);
  ~CBitmapSlider() override;

  // Paints the two star strips (164 x 14) and fits the control to them. The
  // control shows nothing before. Always true: the pictures are drawn here.
  bool LoadBitmaps();

  // Stores `position` clamped to the range (the minimum wins when the two
  // cross) and repaints.
  void SetPos(int position);
  int GetPos() const { return m_position; }
  // The rating the position stands for, 0..10 (position - 1; position 0 counts as 0).
  int Rating() const;
  // Shows `rating` (clamped to 0..10) as position rating + 1.
  void SetRating(int rating);

  // Plain stores, made before the control is shown; the range must not be empty.
  void SetRangeMax(int maximum) { m_maximum = maximum; }
  void SetRangeMin(int minimum) { m_minimum = minimum; }
  int RangeMax() const { return m_maximum; }
  int RangeMin() const { return m_minimum; }
  // Returns the previous page size.
  int SetPageSize(int size);
  void SetMargin(int left, int right);
  void DrawFocusRect(bool draw) { m_drawFocusRect = draw; }

  // Pixel column of a position, and the (unclamped) position of a column.
  int PosToPixel(int position) const;
  int PixelToPos(int column) const;

  QSize sizeHint() const override;

Q_SIGNALS:
  // While dragging, each time the position changes.
  void PositionChanging(int position);
  // When the left button comes up, and after each handled key.
  void PositionChanged(int position);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // A new palette (another theme) paints the empty stars again.
  void changeEvent(QEvent* event) override;

private:
  void PaintChannel();
  void DragTo(int column);

  int m_maximum = 100;
  int m_minimum = 0;
  int m_position = 0;
  int m_pageSize = 20;
  int m_leftMargin = 0;
  int m_rightMargin = 0;
  bool m_loaded = false;
  bool m_dragging = false;
  bool m_drawFocusRect = true;
  QPixmap m_channel;  // the empty state
  QPixmap m_fill;     // the filled state
};
