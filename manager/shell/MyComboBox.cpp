/*
 * Measures the items anew each time the list opens, so entries or fonts changed since the last
 * showing are taken into account.
 */
#include "manager/shell/MyComboBox.h"

#include <QAbstractItemView>
#include <QStyle>

#include <algorithm>

CMyComboBox::CMyComboBox(QWidget* parent) : QComboBox(parent) {}

CMyComboBox::~CMyComboBox() = default;

int CMyComboBox::DropDownWidth() const {
  const QFontMetrics metrics(font());
  int widest = 0;
  for (int i = 0; i < count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(itemText(i)) + metrics.averageCharWidth());
  const int edge = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  // With widest at 200, an edge of 1 and a scroll bar of 16 the result is 218.
  return widest + 2 * edge + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void CMyComboBox::showPopup() {
  // The list is made no narrower than the box by QComboBox itself.
  view()->setMinimumWidth(DropDownWidth());
  QComboBox::showPopup();
}
