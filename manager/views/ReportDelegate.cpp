/*
 * Paints report rows and answers heights, hit tests and tooltips from laid-out rich text
 * documents. Document() converts a cell's markup into a QTextDocument and caches it; RowHeight,
 * PaintCell, BlockAt and AnchorAt go through it, so what is measured, drawn and clicked agrees
 * when they pass the same width. PaintRow fills the background, hands each merged range to
 * PaintCell, then adds the preview line and the focus frame on top. RowHeight takes its widths
 * from the header given to SetHeader, while PaintRow gets the header as an argument, so both
 * should be the same one.
 */
#include "manager/views/ReportDelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QStyleOptionButton>
#include <QHeaderView>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>

#include "core/db/DBFuncs.h"
#include "manager/views/BuiltInPictures.h"
#include "manager/views/LinkIcons.h"
#include "manager/views/ReadableColours.h"
#include "manager/views/ReportMarkup.h"
#include "manager/views/ReportModel.h"
#include "manager/views/ReportSortProxy.h"
#include "manager/views/ThumbnailCache.h"

namespace {

// The designed odd-row shade is for light palettes; a dark one shades with its
// own alternate base so that its light text stays readable.
QColor RowShade(const QColor& designed, const QPalette& palette) {
  // Only the stock odd-row shade is swapped, and only when the base colour's lightness is below
  // 128 of 255; another shade comes back unchanged under either kind of palette.
  if (designed != QColor::fromRgb(CReportRecord::kOddRowShade) || palette.color(QPalette::Base).lightness() >= 128)
    return designed;
  return palette.color(QPalette::AlternateBase);
}

// The maximum total cost of the cache. Document() inserts without naming a cost, so each entry
// counts 1 and the least recently used go once there are more than 300.
constexpr int kCachedDocuments = 300;
// Used both as the document margin and as the inset of plain text, so markup cells and plain cells
// of a row line up.
constexpr int kTextMargin = 3;
constexpr int kScrollLinePixels = 16;
constexpr int kPreviewColour = 0x50609A;
const char* const kIconNames[] = {"IDB_PNG_VIDEO_16", "IDB_PNG_MUSIC_16", "IDB_PNG_PHOTO_16"};
const char* const kLinkIconNames[] = {"IDB_PNG_CANCEL_16", "IDB_PNG_STOP_16", "IDB_PNG_DELETE_16", "IDB_PNG_CHECK_16",
                                      "IDB_PNG_PAUSE_16"};

}  // namespace

// One laid-out caption together with the inputs it was built from. The hash, the width, the
// collapsed state and the base colour are compared on lookup; a difference in one of them means a
// rebuild.
struct CReportDelegate::CDocument {
  QTextDocument document;
  size_t markupHash = 0;
  int width = 0;
  bool collapsedShown = false;
  QRgb base = 0;  // the palette's base it was coloured for
  int toggleBlock = -1;
  // Height in pixels of the markup's scroll viewer; at 0 or less the text may fill the whole cell.
  int maxHeight = 0;
  QString toolTip;
};

// Works on a finished layout and edits the document, so the html and the text width must be set
// before the call. Paragraphs that wrapped have more than one line and are left alone.
void CReportDelegate::ElideLongLines(QTextDocument& document, int width) {
  // The margin comes off both sides: a width of 200 with a margin of 3 leaves 194 pixels for text.
  const qreal available = width - 2 * document.documentMargin();
  if (available <= 0) return;
  const QString ellipsis(QChar(0x2026));
  document.documentLayout()->documentSize();  // the lines are laid out on demand
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() != 1) continue;
    const QTextLine line = layout->lineAt(0);
    // Half a pixel of slack keeps a line that fits, but for rounding, from losing its end.
    if (line.naturalTextWidth() <= available + 0.5) continue;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock);
    // The ellipsis is measured in the font at the paragraph's end and its room is taken off first:
    // with 194 pixels available and an ellipsis of 10, the cut is looked up at 184.
    const QFontMetricsF metrics(cursor.charFormat().font());
    const int cut = line.xToCursor(std::max<qreal>(0, available - metrics.horizontalAdvance(ellipsis)));
    // No character would remain before the ellipsis, so the paragraph stays as it is.
    if (cut <= 0) continue;
    cursor.setPosition(block.position() + cut);
    // Read before the selection is extended: here it is the format of the last character kept,
    // afterwards it would be that of the text being removed.
    const QTextCharFormat format = cursor.charFormat();
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // insertText() replaces the selection, which stops short of the paragraph separator, so the
    // next paragraph is not pulled up into this one.
    cursor.insertText(ellipsis, format);
  }
}

// Both pointers are borrowed. The proxy is used without a check and must not be null; a null
// picture cache only leaves the picture cells without their pictures.
CReportDelegate::CReportDelegate(CReportSortProxy* proxy, CThumbnailCache* pictures, QObject* parent)
    : QStyledItemDelegate(parent), m_proxy(proxy), m_pictures(pictures), m_documents(kCachedDocuments) {}

// Defined here for the same reason as Forget(): destroying the cache destroys its documents, which
// needs the complete type.
CReportDelegate::~CReportDelegate() = default;

// Here, where CDocument is complete: a clear() that met only its declaration
// would free the documents without destroying them.
void CReportDelegate::Forget() { m_documents.clear(); }

// Returns the layout of one cell's markup, building it on a miss; null means the cell has no
// markup and is drawn another way. The cache owns the result and a later call may evict or replace
// it, so use the pointer at once and do not store it.
const CReportDelegate::CDocument* CReportDelegate::Document(const CReportRecord& record, int column, int width,
                                                            const QFont& font) const {
  const QString markup = record.MarkupOf(column);
  if (markup.isEmpty()) return nullptr;
  // The key holds the record's address, not its content; the stored hash and the other compared
  // fields decide whether the entry still fits the record found there.
  const auto key = qMakePair(reinterpret_cast<quintptr>(&record), column);
  const size_t hash = qHash(markup);
  // The colours follow the palette: a theme change builds the documents again.
  const QPalette palette = QApplication::palette();
  const QRgb base = palette.color(QPalette::Base).rgb();
  if (CDocument* cached = m_documents.object(key)) {
    if (cached->markupHash == hash && cached->width == width && cached->collapsedShown == record.ShowCollapsed &&
        cached->base == base)
      return cached;
  }
  auto entry = std::make_unique<CDocument>();
  const CRichText rich = ConvertMarkup(markup, record.ShowCollapsed);
  entry->markupHash = hash;
  entry->width = width;
  entry->collapsedShown = record.ShowCollapsed;
  entry->base = base;
  entry->toggleBlock = rich.toggleBlock;
  entry->maxHeight = rich.maxHeight;
  entry->toolTip = rich.toolTip;
  QTextDocument& document = entry->document;
  document.setDefaultFont(font);
  document.setDocumentMargin(kTextMargin);
  document.setUndoRedoEnabled(false);
  // The pictures are registered before setHtml(), so that they can be found when the text is laid
  // out around them.
  for (const char* name : kIconNames)
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("res://%1").arg(QLatin1String(name))),
                         CBuiltInPictures::MediaIcon(QLatin1String(name), CReadableColours::IsDark(palette)));
  for (const char* name : kLinkIconNames)
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("res://%1").arg(QLatin1String(name))),
                         CLinkIcons::Icon(QLatin1String(name)));
  document.setHtml(CReadableColours::AdjustHtml(rich.html, CReadableColours::RowBackgrounds(palette)));
  // The width has to be set before eliding, which looks at the lines as they break at this width.
  document.setTextWidth(width);
  ElideLongLines(document, width);
  CDocument* result = entry.get();
  // The cache takes ownership, and inserting under a key already in use deletes the outdated
  // document.
  m_documents.insert(key, entry.release());
  return result;
}

// Starts from the record's own minimum or 56, lets open or fitted markup raise it, and adds the
// preview line last. A closed record without a minimum, with a preview and a font 15 pixels high,
// gets 56 + 15 + 4 = 75.
int CReportDelegate::RowHeight(const CReportRecord& record, const QFont& font) const {
  int height = record.MinHeight > 0 ? record.MinHeight : kMinRowHeight;
  if (record.ShowCollapsed || record.FitToText) {
    // Only rows with an open part grow; the others keep the fixed height.
    for (int column = 0; column < static_cast<int>(record.Cells.size()); ++column) {
      // A merged range is measured once, at its first column, whose markup stands for the whole
      // range.
      if (record.RangeOf(column).first != column) continue;
      const auto range = record.RangeOf(column);
      int width = 0;
      // For adjacent sections this sum equals the width of RangeRect(), so measuring and painting
      // share one cached document. Without a header the width stays 0.
      for (int c = range.first; m_header && c <= range.second && c < m_header->count(); ++c)
        width += m_header->sectionSize(c);
      const CDocument* document = Document(record, column, width, font);
      // The cast drops the fraction and the extra pixel makes up for it: 70.6 becomes 71, so the
      // last line is not clipped.
      if (document) height = std::max(height, static_cast<int>(document->document.size().height()) + 1);
    }
  }
  if (m_showPreview && !record.Preview.isEmpty()) height += QFontMetrics(font).height() + 4;
  return height;
}

// Takes off exactly what RowHeight() adds for the preview (75 - 15 - 4 = 56), so the two sums must
// change together.
int CReportDelegate::CellHeight(const QRect& row, const CReportRecord& record, const QFont& font) const {
  if (m_showPreview && !record.Preview.isEmpty()) return row.height() - QFontMetrics(font).height() - 4;
  return row.height();
}

// Only the height matters, as the columns get their widths from the header. The index is the
// proxy's and is mapped to the source row before the record is looked up.
QSize CReportDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const CReportRecord* record = m_proxy->Report()->Record(m_proxy->mapToSource(index).row());
  if (!record) return QSize(0, kMinRowHeight);
  return QSize(0, RowHeight(*record, option.font));
}

// Draws nothing: PaintRow() paints a row whole, and the base class would draw single cells over
// it.
void CReportDelegate::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const {}

// Positions are relative to the viewport, so the left edge is negative once the header is scrolled
// past it. Sections at 100 (50 wide) and 150 (80 wide) give left 100 and width 230 - 100 = 130.
QRect CReportDelegate::RangeRect(const QHeaderView& header, const QRect& row, std::pair<int, int> range,
                                 int cellHeight) {
  const int left = header.sectionViewportPosition(range.first);
  const int right = header.sectionViewportPosition(range.second) + header.sectionSize(range.second);
  return QRect(left, row.top(), right - left, cellHeight);
}

void CReportDelegate::PaintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                               const QHeaderView& header, bool selected, bool current) const {
  const CReportRecord* record = m_proxy->Report()->Record(m_proxy->mapToSource(index).row());
  if (!record) return;
  // The display row, not the source row, so odd-row shading still alternates after sorting.
  const int row = index.row();
  // The wider of the header and what remains of its sections after scrolling, so the background
  // also fills the space beyond the last column.
  const QRect rowRect(0, option.rect.top(), std::max(header.width(), header.length() - header.offset()),
                      option.rect.height());
  const CRowColours colours = record->Colours(row);
  QColor background = option.palette.color(QPalette::Base);
  if (colours.background.isValid()) background = RowShade(colours.background, option.palette);
  // Comes last, so the selection wins over the record's own background.
  if (selected) background = CReadableColours::Selection(option.palette, current);
  painter->fillRect(rowRect, background);
  const int cellHeight = CellHeight(option.rect, *record, option.font);
  for (int column = 0; column < static_cast<int>(record->Cells.size()) && column < header.count(); ++column) {
    const auto range = record->RangeOf(column);
    if (range.first != column) continue;
    // RangeRect() asks the header about both ends, so the end is held to the last section that
    // exists.
    const QRect rect = RangeRect(header, option.rect, {range.first, std::min(range.second, header.count() - 1)},
                                 cellHeight);
    if (rect.right() < option.rect.left() || rect.left() > option.rect.right()) continue;
    PaintCell(painter, *record, column, rect, row, selected, option);
  }
  if (m_showPreview && !record->Preview.isEmpty()) {
    // The preview starts under the second column when there is one. If that begins at 100 and the
    // last section ends at 600, the text gets 500 - 6 = 494 pixels.
    const int left = header.count() > 1 ? header.sectionViewportPosition(1) : 0;
    const QRect preview(left + kTextMargin, option.rect.top() + cellHeight,
                        header.sectionViewportPosition(header.count() - 1) +
                            header.sectionSize(header.count() - 1) - left - 2 * kTextMargin,
                        option.rect.height() - cellHeight);
    painter->save();
    painter->setPen(CReadableColours::Readable(QColor::fromRgb(kPreviewColour),
                                               CReadableColours::RowBackgrounds(option.palette)));
    const QString text = option.fontMetrics.elidedText(record->Preview, Qt::ElideRight, preview.width());
    painter->drawText(preview, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
  }
  if (current && selected) {
    painter->save();
    painter->setPen(CReadableColours::Selection(option.palette, true).darker(130));
    // drawRect() with a one-pixel pen reaches one pixel past the width and height, so the
    // rectangle is shrunk to keep the frame inside the row.
    painter->drawRect(rowRect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
}

// The order of the tests decides: the picture cell first, then markup, then the check box, then
// the plain caption. A check cell that has markup is therefore drawn as markup.
void CReportDelegate::PaintCell(QPainter* painter, const CReportRecord& record, int column, const QRect& rect, int row,
                                bool selected, const QStyleOptionViewItem& option) const {
  const CReportCell& cell = record.Cells[column];
  if (cell.kind == ECellKind::kThumbnail) {
    PaintPicture(painter, record, rect, row, selected);
    return;
  }
  const CRowColours colours = record.Colours(row);
  const QColor text = colours.text.isValid() ? colours.text : option.palette.color(QPalette::Text);
  painter->save();
  painter->setClipRect(rect);
  if (const CDocument* document = Document(record, column, rect.width(), option.font)) {
    painter->translate(rect.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    // This is the default text colour of the layout; a colour set in the html still wins over it.
    context.palette.setColor(QPalette::Text, text);
    // A scroll viewer shows whole lines only: as many as its height holds at 16 pixels a line.
    const int lines = document->maxHeight / kScrollLinePixels;
    // A viewer height of 50 gives 50 / 16 = 3 lines; at a line spacing of 15 the text is clipped
    // at 3 + 45 = 48 pixels, or at the cell's height if that is less.
    const int height = document->maxHeight > 0
                           ? std::min(rect.height(), kTextMargin + lines * option.fontMetrics.lineSpacing())
                           : rect.height();
    context.clip = QRectF(0, 0, rect.width(), height);
    // The layout uses its own clip to leave out whole blocks, so the painter's clip is what cuts a
    // line at the edge. Intersecting keeps the cell's clip in force.
    painter->setClipRect(context.clip, Qt::IntersectClip);
    document->document.documentLayout()->draw(painter, context);
  } else if (cell.kind == ECellKind::kCheck) {
    QStyleOptionButton check;
    // The box is centred: in a cell 56 pixels high it starts (56 - 16) / 2 = 20 pixels down.
    check.rect = QRect(rect.left() + kTextMargin, rect.top() + (rect.height() - 16) / 2, 16, 16);
    check.state = QStyle::State_Enabled | (cell.number ? QStyle::State_On : QStyle::State_Off);
    const QWidget* widget = option.widget;
    (widget ? widget->style() : QApplication::style())->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter,
                                                                     widget);
  } else {
    const QRect inner = rect.adjusted(kTextMargin, kTextMargin, -kTextMargin, 0);
    // A path loses its middle so that its start and the file name stay visible; other text loses
    // its end.
    const Qt::TextElideMode elide = cell.kind == ECellKind::kFileName ? Qt::ElideMiddle : Qt::ElideRight;
    const int width = cell.kind == ECellKind::kFileName ? rect.width() - 4 : inner.width();
    painter->setPen(text);
    painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                      option.fontMetrics.elidedText(CellDrawnText(cell), elide, std::max(0, width)));
  }
  painter->restore();
}

// A picture larger than the cell is scaled down to fit, a smaller one keeps its size, and either
// is centred across the cell.
void CReportDelegate::PaintPicture(QPainter* painter, const CReportRecord& record, const QRect& rect, int row,
                                   bool selected) const {
  const CCellPicture& picture = record.Picture;
  // Skipped for a selected row, where the shade would cover the selection colour already painted.
  if (!selected && picture.shadeOddRows && row % 2 == 1)
    painter->fillRect(rect, RowShade(QColor::fromRgb(CReportRecord::kOddRowShade), QApplication::palette()));
  if (!m_pictures || rect.width() <= 0) return;
  // The height asked for is fixed, so a row that grew with its text does not request a larger
  // picture.
  QImage image = m_pictures->Picture(picture, QSize(std::max(rect.width(), 1), kMinRowHeight));
  if (image.isNull()) return;
  QSize size = image.size();
  if (size.width() > rect.width() || size.height() > rect.height()) {
    int width = 0;
    int height = 0;
    CDBFuncs::ScaleToFit(size.width(), size.height(), rect.width(), rect.height(), width, height);
    size = QSize(width, height);
  }
  int top = rect.top();
  // A picture 40 pixels high in a cell of 56 moves down by 8; without the flag it stays at the
  // top.
  if (picture.centreVertically && size.height() < rect.height()) top += (rect.height() - size.height()) / 2;
  const QRect target(rect.left() + (rect.width() - size.width()) / 2, top, size.width(), size.height());
  painter->save();
  painter->setClipRect(rect);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, image);
  painter->restore();
}

// rangeRect must be the rectangle the range was painted in: its width selects the layout and its
// corner is the origin of the text. Paragraphs count from 0, so the result can be compared with
// ToggleBlock().
int CReportDelegate::BlockAt(const CReportRecord& record, int column, const QRect& rangeRect, QPoint point,
                             const QFont& font) const {
  const int first = record.RangeOf(column).first;
  const CDocument* document = Document(record, first, rangeRect.width(), font);
  if (!document || !rangeRect.contains(point)) return -1;
  const QPointF local = point - rangeRect.topLeft();
  int number = 0;
  for (QTextBlock block = document->document.begin(); block.isValid(); block = block.next(), ++number) {
    if (document->document.documentLayout()->blockBoundingRect(block).contains(local)) return number;
  }
  return -1;
}

// For converted markup the target is the link's Tag as LinkTag() let it through. The same
// rectangle is needed as for BlockAt().
QString CReportDelegate::AnchorAt(const CReportRecord& record, int column, const QRect& rangeRect, QPoint point,
                                  const QFont& font) const {
  const CDocument* document = Document(record, record.RangeOf(column).first, rangeRect.width(), font);
  if (!document || !rangeRect.contains(point)) return QString();
  return document->document.documentLayout()->anchorAt(QPointF(point - rangeRect.topLeft()));
}

// Converts the markup afresh, so it needs neither width nor font. The record's collapsed state
// must be passed on, because hidden paragraphs are not counted and would shift the number.
int CReportDelegate::ToggleBlock(const CReportRecord& record, int column) const {
  const QString markup = record.MarkupOf(record.RangeOf(column).first);
  return markup.isEmpty() ? -1 : ConvertMarkup(markup, record.ShowCollapsed).toggleBlock;
}

QString CReportDelegate::ToolTip(const CReportRecord& record, int column) const {
  const QString markup = record.MarkupOf(record.RangeOf(column).first);
  if (markup.isEmpty()) return QString();
  // Collapsed parts are left out whatever the record shows. The markup's own tooltip wins; without
  // one, only a scroll viewer yields a text.
  const CRichText rich = ConvertMarkup(markup, false);
  if (!rich.toolTip.isEmpty() || rich.maxHeight <= 0) return rich.toolTip;
  // A scroll viewer shows its first lines; its tooltip holds them all.
  QTextDocument document;
  document.setHtml(rich.html);
  return document.toPlainText();
}
