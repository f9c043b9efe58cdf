#pragma once
// Paints the rows of a report from the header's section positions: the row
// background (selection, the record's shading), then each merged range with
// its first cell's markup caption (as Qt rich text) or caption, the picture
// cell, and the preview line under the row when previews are shown. The view
// calls PaintRow from its drawRow; hit tests of the markup's toggle line and
// tooltips use the same layout. GUI thread.
#include <QCache>
#include <QStyledItemDelegate>

#include <memory>
#include <utility>

class CReportRecord;
class CReportSortProxy;
class CThumbnailCache;
class QHeaderView;
class QTextDocument;
struct CRichText;

class CReportDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int kMinRowHeight = 56;
  static constexpr QRgb kSelectedFocused = 0xCCE8FF;
  static constexpr QRgb kSelectedOther = 0xE0EEF9;

  CReportDelegate(CReportSortProxy* proxy, CThumbnailCache* pictures, QObject* parent = nullptr);
  ~CReportDelegate() override;

  void SetShowPreview(bool show) { m_showPreview = show; }
  // The header whose sections give the widths of the ranges.
  void SetHeader(const QHeaderView* header) { m_header = header; }
  bool ShowPreview() const { return m_showPreview; }

  // One display row; `current` the focused row.
  void PaintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const QHeaderView& header, bool selected, bool current) const;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  int RowHeight(const CReportRecord& record, const QFont& font) const;
  // The rectangle of columns `range` in a row drawn at `row` (cells only, no preview).
  static QRect RangeRect(const QHeaderView& header, const QRect& row, std::pair<int, int> range, int cellHeight);
  int CellHeight(const QRect& row, const CReportRecord& record, const QFont& font) const;
  // The markup paragraph at `point` in the range of `column`; -1 for none.
  int BlockAt(const CReportRecord& record, int column, const QRect& rangeRect, QPoint point, const QFont& font) const;
  // The link target of the markup at `point` in the range of `column`; "" for none.
  QString AnchorAt(const CReportRecord& record, int column, const QRect& rangeRect, QPoint point,
                   const QFont& font) const;
  // The markup's toggle paragraph of the range of `column`; -1 for none.
  int ToggleBlock(const CReportRecord& record, int column) const;
  QString ToolTip(const CReportRecord& record, int column) const;
  // Each one-line paragraph of `document` (laid out at `width`) wider than
  // the width ends in an ellipsis where the width ends, instead of being cut.
  static void ElideLongLines(QTextDocument& document, int width);
  // Forgets the laid-out captions (new rows or widths).
  void Forget();

private:
  struct CDocument;
  const CDocument* Document(const CReportRecord& record, int column, int width, const QFont& font) const;
  void PaintCell(QPainter* painter, const CReportRecord& record, int column, const QRect& rect, int row,
                 bool selected, const QStyleOptionViewItem& option) const;
  void PaintPicture(QPainter* painter, const CReportRecord& record, const QRect& rect, int row, bool selected) const;

  CReportSortProxy* m_proxy;
  CThumbnailCache* m_pictures;
  bool m_showPreview = false;
  const QHeaderView* m_header = nullptr;
  mutable QCache<QPair<quintptr, int>, CDocument> m_documents;
};
