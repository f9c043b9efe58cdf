/*
 * Paints and measures cells that carry report markup by turning the markup into an HTML text
 * document. Painting and measuring share one layout helper, so the size hint matches what is
 * drawn. Cells without markup go to the base delegate.
 */
#include "manager/player/MarkupDelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>

#include "manager/views/ReadableColours.h"
#include "manager/views/ReportMarkup.h"

namespace {

// Converts the markup to HTML and adjusts its colours to the row backgrounds of the application
// palette.
void Layout(QTextDocument& document, const QString& markup, const QFont& font) {
  document.setDefaultFont(font);
  document.setDocumentMargin(2);
  document.setHtml(CReadableColours::AdjustHtml(ConvertMarkup(markup, false).html,
                                                CReadableColours::RowBackgrounds(QApplication::palette())));
}

}  // namespace

void CMarkupDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QString markup = index.data(kMarkupRole).toString();
  if (markup.isEmpty()) return QStyledItemDelegate::paint(painter, option, index);
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  // The style still draws the background, selection and the rest of the cell, but no plain text
  // that would show under the rich text.
  cell.text.clear();
  const QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
  QTextDocument document;
  Layout(document, markup, cell.font);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = cell.palette;
  // This reaches only text without a colour of its own; colours set in the HTML stay.
  if (cell.state & QStyle::State_Selected)
    context.palette.setColor(QPalette::Text, cell.palette.color(QPalette::HighlightedText));
  const QRect rect = cell.rect;
  painter->save();
  // Centres the text vertically: a 24 pixel cell and an 18 pixel document give an offset of 3. A
  // taller document starts at the top and is cut off below by the clip.
  painter->translate(rect.left(), rect.top() + std::max(0, (rect.height() - static_cast<int>(document.size().height())) / 2));
  painter->setClipRect(QRect(0, 0, rect.width(), rect.height()));
  document.documentLayout()->draw(painter, context);
  painter->restore();
}

QSize CMarkupDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QString markup = index.data(kMarkupRole).toString();
  if (markup.isEmpty()) return QStyledItemDelegate::sizeHint(option, index);
  QTextDocument document;
  Layout(document, markup, option.font);
  return document.size().toSize();
}
