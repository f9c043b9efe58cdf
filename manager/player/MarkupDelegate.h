#pragma once
// Draws the cells whose model gives a report markup (kMarkupRole) as rich
// text through the one markup converter; other cells as usual. GUI thread.
#include <QStyledItemDelegate>

class CMarkupDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int kMarkupRole = Qt::UserRole + 1;
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
