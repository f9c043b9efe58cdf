#pragma once
// The report control of the item list: a flat QTreeView whose rows the
// report delegate paints whole (merged ranges from the header's section
// positions). A left click on a row's toggle line shows or hides the part
// after it; tooltips come from the markup; dragging rows goes through the
// owner's hooks. GUI thread.
#include <QTreeView>

#include <functional>
#include <memory>

class QMimeData;

class CReportDelegate;
class CReportSortProxy;

class CItemReport : public QTreeView {
  Q_OBJECT
public:
  CItemReport(CReportSortProxy* proxy, CReportDelegate* delegate, QWidget* parent = nullptr);

  // The toggle line under `point` (viewport coordinates) is clicked: true
  // when there was one and its next part changed visibility.
  bool ToggleAt(QPoint point);
  // The link target of the markup under `point` (viewport coordinates); "" for none.
  QString AnchorAt(QPoint point) const;
  // Rows are laid out again (heights changed).
  void Relayout();

  // Drag hooks: what the rows carry (null refuses the drag) and the end with the drop action.
  std::function<std::unique_ptr<QMimeData>(const QModelIndexList& rows)> BeginDrag;
  std::function<void(Qt::DropAction action)> EndDrag;
  // A left click on a link of the markup, with its target (set: links act,
  // and the pointer over a link is a hand while the mouse is tracked).
  std::function<void(const QString& tag)> LinkClicked;

protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

private:
  CReportSortProxy* m_proxy;
  CReportDelegate* m_delegate;
};
