/*
 * Shows the report as a flat list whose rows the delegate paints whole, and handles clicks on
 * links and toggles, tooltips and drags. A mouse position becomes a view index, then a source row
 * through the proxy, then the record that the delegate examines. LinkClicked, BeginDrag and
 * EndDrag are callbacks for the owner; each may be left unset, which turns that behaviour off.
 */
#include "manager/views/ItemReport.h"

#include <QDrag>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>

#include "manager/views/ReportDelegate.h"
#include "manager/views/ReportModel.h"
#include "manager/views/ReportSortProxy.h"

CItemReport::CItemReport(CReportSortProxy* proxy, CReportDelegate* delegate, QWidget* parent)
    : QTreeView(parent), m_proxy(proxy), m_delegate(delegate) {
  setObjectName(QStringLiteral("itemReport"));
  setModel(proxy);
  // The view does not take ownership of the delegate, so it must live as long as the view uses it.
  setItemDelegate(delegate);
  delegate->SetHeader(header());
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setAllColumnsShowFocus(true);
  // Rows differ in height, since an opened stream list makes its row taller.
  setUniformRowHeights(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(false);
  setDragDropMode(QAbstractItemView::DragOnly);
  setFrameShape(QFrame::NoFrame);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::Interactive);
  header()->setSectionsClickable(true);
  // Lets a column be narrowed down to nothing.
  header()->setMinimumSectionSize(0);
}

// Replaces the tree's cell-by-cell painting, because one caption can cover several columns.
// Comparing row numbers is enough to find the current row, as the list has no nested levels.
void CItemReport::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = selectionModel() && selectionModel()->isSelected(index);
  m_delegate->PaintRow(painter, option, index, *header(), selected, currentIndex().row() == index.row());
}

// Opens or closes the collapsible part of the caption under `point`. True only when the point lies
// on the toggle block itself; the caller then treats the click as used.
bool CItemReport::ToggleAt(QPoint point) {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return false;
  // The view's row follows the sorting, while the report is indexed by source row.
  const int sourceRow = m_proxy->mapToSource(index).row();
  CReportRecord* record = m_proxy->Report()->Record(sourceRow);
  if (!record) return false;
  const int column = header()->logicalIndexAt(point.x());
  // Negative when the caption at this column has no block to toggle.
  const int toggle = m_delegate->ToggleBlock(*record, column);
  if (toggle < 0) return false;
  const QRect row = visualRect(index);
  // A caption may span several columns, so the hit test uses the rectangle of its whole range and
  // not just the column under the mouse.
  const auto range = record->RangeOf(column);
  const QRect rect =
      CReportDelegate::RangeRect(*header(), row, range, m_delegate->CellHeight(row, *record, font()));
  if (m_delegate->BlockAt(*record, column, rect, point, font()) != toggle) return false;
  record->ShowCollapsed = !record->ShowCollapsed;
  // The report is told first, then the view lays out again because the row's height changes with
  // the opened part.
  m_proxy->Report()->RowChanged(sourceRow);
  Relayout();
  return true;
}

// Finds the caption in the same way as ToggleAt, but asks for the link's tag; empty when there is
// no row, no record or no link.
QString CItemReport::AnchorAt(QPoint point) const {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return QString();
  const CReportRecord* record = m_proxy->Report()->Record(m_proxy->mapToSource(index).row());
  if (!record) return QString();
  const int column = header()->logicalIndexAt(point.x());
  const QRect row = visualRect(index);
  const QRect rect = CReportDelegate::RangeRect(*header(), row, record->RangeOf(column),
                                                m_delegate->CellHeight(row, *record, font()));
  return m_delegate->AnchorAt(*record, column, rect, point, font());
}

void CItemReport::Relayout() {
  // The layout is put off until control returns to the event loop, so several calls in a row cost
  // one layout.
  scheduleDelayedItemsLayout();
  viewport()->update();
}

// A plain left click tries a link first, then a toggle, and reaches the tree only if neither was
// hit; a used click therefore neither changes the selection nor begins a drag. With Ctrl or Shift
// held both are skipped, so extending a selection works on links too.
void CItemReport::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && LinkClicked) {
    const QString tag = AnchorAt(event->position().toPoint());
    if (!tag.isEmpty()) {
      LinkClicked(tag);
      return;
    }
  }
  if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && ToggleAt(event->position().toPoint()))
    return;
  QTreeView::mousePressEvent(event);
}

void CItemReport::mouseMoveEvent(QMouseEvent* event) {
  // Without a link handler the cursor is left alone.
  if (LinkClicked) {
    const bool overLink = !AnchorAt(event->position().toPoint()).isEmpty();
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  QTreeView::mouseMoveEvent(event);
}

bool CItemReport::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const CReportRecord* record = index.isValid() ? m_proxy->Report()->Record(m_proxy->mapToSource(index).row()) : nullptr;
    const QString tip = record ? m_delegate->ToolTip(*record, header()->logicalIndexAt(help->pos().x())) : QString();
    if (tip.isEmpty()) {
      QToolTip::hideText();
      // Returning true keeps the base class from showing a tooltip of its own; an old one is
      // hidden first.
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, viewport());
    }
    return true;
  }
  return QTreeView::viewportEvent(event);
}

void CItemReport::startDrag(Qt::DropActions supportedActions) {
  const QModelIndexList rows = selectionModel()->selectedRows();
  if (rows.isEmpty() || !BeginDrag) return;
  // The indexes belong to the proxy, one for each selected row. A null result cancels the drag.
  std::unique_ptr<QMimeData> mime = BeginDrag(rows);
  if (!mime) return;
  auto* drag = new QDrag(this);
  // setMimeData takes ownership, hence the release; Qt deletes the drag object itself once the
  // drag is over.
  drag->setMimeData(mime.release());
  // Waits until the drop. Move is proposed by default, and actions other than copy and move are
  // masked out.
  const Qt::DropAction action = drag->exec(supportedActions & (Qt::CopyAction | Qt::MoveAction), Qt::MoveAction);
  // Also called when nothing accepted the drop; the action is then Qt::IgnoreAction.
  if (EndDrag) EndDrag(action);
}
