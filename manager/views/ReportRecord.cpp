#include "manager/views/ReportRecord.h"

CRowColours CReportRecord::Colours(int) const { return {}; }

CRowColours CReportRecord::ShadeOddRows(int row) {
  CRowColours colours;
  if (row % 2 == 1) colours.background = QColor::fromRgb(kOddRowShade);
  return colours;
}

void CReportRecord::SetMarkup(int column, QString markup) {
  if (column < 0) return;
  if (static_cast<int>(Markup.size()) <= column) Markup.resize(column + 1);
  Markup[column] = std::move(markup);
}

const QString& CReportRecord::MarkupOf(int column) const {
  static const QString kNone;
  return column >= 0 && column < static_cast<int>(Markup.size()) ? Markup[column] : kNone;
}

std::pair<int, int> CReportRecord::RangeOf(int column) const {
  for (const auto& range : Merged)
    if (column >= range.first && column <= range.second) return range;
  return {column, column};
}

QString PreviewLine(const std::string& description) {
  QString text = QString::fromStdString(description);
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  return text;
}
