// The star-rating slider with the file pages' settings: range 0..11, margins
// 5 and 5, page size 14, on the painted 164-pixel star strips.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "manager/shell/BitmapSlider.h"

namespace {

// Tests the rating slider through real mouse and key events, its signals and its painted pixels.
// Positions run from 0 to 11 and map to pixel columns: stars are 14 pixels wide and start at
// column 19, and the margins of 5 hold the two end positions. A position fills the stars to the
// left of its column, so position p shows p - 1 gold stars, and position 0 shows none, like
// position 1. Dragging reports PositionChanging, while a release or a handled key reports
// PositionChanged.
std::unique_ptr<CBitmapSlider> RatingSlider() {
  auto slider = std::make_unique<CBitmapSlider>();
  EXPECT_TRUE(slider->LoadBitmaps());
  slider->SetRangeMax(11);
  slider->SetPageSize(14);
  slider->SetMargin(5, 5);
  slider->DrawFocusRect(false);
  return slider;
}

// Stars whose centre is painted gold (more red than blue) in the slider's picture.
int GoldStars(CBitmapSlider& slider) {
  const QImage picture = slider.grab().toImage();
  int gold = 0;
  for (int star = 0; star < 10; ++star) {
    // Star 0 has its centre at column 19 + 7 = 26 and star 9 at 152; row 7 is the middle of the
    // 14-pixel height.
    const QColor centre = picture.pixelColor(19 + 14 * star + 7, 7);
    gold += centre.red() - centre.blue() > 60;
  }
  return gold;
}

}  // namespace

TEST(BitmapSliderTest, ClickSetsThePositionOfTheColumn) {
  auto slider = RatingSlider();
  EXPECT_EQ(slider->size(), QSize(164, 14));
  struct Case {
    int column;
    int position;
  };
  // Each star k (columns 19 + 14(k-1) .. 32 + 14(k-1)) gives position k; the
  // margins pin the ends.
  const Case cases[] = {{0, 0},    {5, 0},     {18, 0},    {19, 1},    {32, 1},    {33, 2},  {89, 6},
                        {102, 6},  {145, 10},  {158, 10},  {159, 11},  {163, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // Starts away from the expected position, so a click that does nothing cannot pass. The spy is
    // made afterwards and sees only the click.
    slider->SetPos(c.position == 6 ? 0 : 6);
    QSignalSpy released(slider.get(), &CBitmapSlider::PositionChanged);
    QTest::mouseClick(slider.get(), Qt::LeftButton, {}, QPoint(c.column, 7));
    EXPECT_EQ(slider->GetPos(), c.position);
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released.at(0).at(0).toInt(), c.position);
  }
  for (int star = 1; star <= 10; ++star)
    for (int column = 19 + 14 * (star - 1); column <= 32 + 14 * (star - 1); ++column)
      EXPECT_EQ(slider->PixelToPos(column), star) << column;
}

TEST(BitmapSliderTest, FillEndsAtTheColumnOfThePosition) {
  auto slider = RatingSlider();
  struct Case {
    int position;
    int column;
    int goldStars;
  };
  // Position 2 ends at column 33, past the first centre (26) but before the second (40): one gold
  // star. Position 6 ends at 89, past the centres 26, 40, 54, 68 and 82: five.
  const Case cases[] = {{0, 5, 0}, {1, 19, 0}, {2, 33, 1}, {6, 89, 5}, {11, 159, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    slider->SetPos(c.position);
    EXPECT_EQ(slider->PosToPixel(c.position), c.column);
    EXPECT_EQ(GoldStars(*slider), c.goldStars);
  }
}

TEST(BitmapSliderTest, KeysStepThePosition) {
  auto slider = RatingSlider();
  struct Case {
    int start;
    Qt::Key key;
    int position;
  };
  // Page size 14 exceeds the whole range, so a page step from any position reaches an end. At an
  // end the position stays put, yet the key still reports it once, as 0 with Left and 11 with
  // PageDown show.
  const Case cases[] = {{3, Qt::Key_PageUp, 0},  {11, Qt::Key_PageDown, 11}, {5, Qt::Key_Home, 0},
                        {5, Qt::Key_End, 11},    {5, Qt::Key_Left, 4},       {5, Qt::Key_Up, 4},
                        {5, Qt::Key_Right, 6},   {5, Qt::Key_Down, 6},       {0, Qt::Key_Left, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    slider->SetPos(c.start);
    QSignalSpy changed(slider.get(), &CBitmapSlider::PositionChanged);
    QTest::keyClick(slider.get(), c.key);
    EXPECT_EQ(slider->GetPos(), c.position);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), c.position);
  }
  QSignalSpy changed(slider.get(), &CBitmapSlider::PositionChanged);
  QTest::keyClick(slider.get(), Qt::Key_A);
  // A key the slider does not use must not report a position.
  EXPECT_EQ(changed.count(), 0);
}

TEST(BitmapSliderTest, DragPinsTheEndsAndReportsChangesOnly) {
  auto slider = RatingSlider();
  slider->SetPos(3);
  QSignalSpy moving(slider.get(), &CBitmapSlider::PositionChanging);
  QSignalSpy released(slider.get(), &CBitmapSlider::PositionChanged);
  QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(47, 7));  // the column of position 3
  EXPECT_EQ(moving.count(), 0);
  QTest::mouseMove(slider.get(), QPoint(400, 7));
  EXPECT_EQ(slider->GetPos(), 11);
  QTest::mouseMove(slider.get(), QPoint(300, 7));  // the same pinned column
  // Columns 400 and 300 both pin to position 11, so the second move is no change and adds no
  // signal.
  EXPECT_EQ(moving.count(), 1);
  QTest::mouseMove(slider.get(), QPoint(-40, 7));
  EXPECT_EQ(slider->GetPos(), 0);
  EXPECT_EQ(moving.count(), 2);
  QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(-40, 7));
  // However many moves a drag had, its release reports the final position once.
  ASSERT_EQ(released.count(), 1);
  EXPECT_EQ(released.at(0).at(0).toInt(), 0);
  // Without the button down, moves change nothing.
  QTest::mouseMove(slider.get(), QPoint(100, 7));
  // Column 100 lies in star 6, so a move wrongly taken as a drag would show up as position 6.
  EXPECT_EQ(slider->GetPos(), 0);
}

TEST(BitmapSliderTest, PositionAndRatingStayInTheirRanges) {
  auto slider = RatingSlider();
  struct Case {
    int set;
    int position;
    int rating;
  };
  // The rating is the position less one and not below 0, so positions 0 and 1 both read as rating
  // 0; 12 is first cut to 11, which gives 10.
  const Case positions[] = {{-3, 0, 0}, {0, 0, 0}, {1, 1, 0}, {7, 7, 6}, {11, 11, 10}, {12, 11, 10}};
  for (const Case& c : positions) {
    SCOPED_TRACE(c.set);
    slider->SetPos(c.set);
    EXPECT_EQ(slider->GetPos(), c.position);
    EXPECT_EQ(slider->Rating(), c.rating);
  }
  // Setting a rating goes the other way, to rating + 1 after limiting it to 0..10: 4 gives
  // position 5, 15 gives 11, and -1 gives 1 rather than 0.
  const Case ratings[] = {{-1, 1, 0}, {0, 1, 0}, {4, 5, 4}, {10, 11, 10}, {15, 11, 10}};
  for (const Case& c : ratings) {
    SCOPED_TRACE(c.set);
    slider->SetRating(c.set);
    EXPECT_EQ(slider->GetPos(), c.position);
    EXPECT_EQ(slider->Rating(), c.rating);
  }
}
