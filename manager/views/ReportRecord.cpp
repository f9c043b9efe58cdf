/*
 * Works out what a report row does not simply store: its shading, its markup captions by column
 * and the merged range a column lies in.
 */
#include "manager/views/ReportRecord.h"

CRowColours CReportRecord::Colours(int) const { return {}; }

CRowColours CReportRecord::ShadeOddRows(int row) {
  CRowColours colours;
  if (row % 2 == 1) colours.background = QColor::fromRgb(kOddRowShade);
  return colours;
}

void CReportRecord::SetMarkup(int column, const QString& markup) {
  if (column < 0) return;
  // Grows only as far as needed: column 2 on an empty list makes three entries, the first two
  // empty.
  if (static_cast<int>(Markup.size()) <= column) Markup.resize(column + 1);
  Markup[column] = markup.toUtf8();
}

QString CReportRecord::MarkupOf(int column) const {
  const bool stored = column >= 0 && column < static_cast<int>(Markup.size()) && !Markup[column].isEmpty();
  return stored ? QString::fromUtf8(Markup[column]) : QString();
}

std::pair<int, int> CReportRecord::RangeOf(int column) const {
  // The first range that fits wins: with (1, 3) merged, column 2 gives (1, 3) and column 4 gives
  // (4, 4).
  for (const auto& range : Merged)
    if (column >= range.first && column <= range.second) return range;
  return {column, column};
}

QString PreviewLine(const std::string& description) {
  QString text = QString::fromStdString(description);
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  return text;
}
