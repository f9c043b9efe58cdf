#pragma once
// A row of a report: its cells in column order, a preview line, the ranges
// of cells drawn merged, and its colours. Derived records own the library
// object they were built from. GUI thread.
#include <QByteArray>
#include <QColor>
#include <QString>

#include <utility>
#include <vector>

#include "manager/views/ReportCell.h"

// Colours of a row being drawn; an invalid colour keeps the view's own.
struct CRowColours {
  QColor background;
  QColor text;
};

class CReportRecord {
public:
  static constexpr QRgb kOddRowShade = 0xF5F5F5;

  virtual ~CReportRecord() = default;

  // The colours of this row when it is drawn as display row `row`.
  virtual CRowColours Colours(int row) const;

  std::vector<CReportCell> Cells;
  // What the row's picture cell shows.
  CCellPicture Picture;
  QString Preview;
  // What the quick filter searches; empty: the cells' captions.
  QString SearchText;
  // Merged ranges (first and last column); a range shows its first cell.
  std::vector<std::pair<int, int>> Merged;
  // Markup captions by cell, kept as UTF-8 (empty: the cell shows its own caption).
  std::vector<QByteArray> Markup;
  // Collapsed parts of the markup are shown (a click on the toggle line).
  bool ShowCollapsed = false;
  // The row is as high as its markup (at least MinHeight; 0: the delegate's least height).
  bool FitToText = false;
  int MinHeight = 0;

  const CReportCell* Cell(int column) const {
    return column >= 0 && column < static_cast<int>(Cells.size()) ? &Cells[column] : nullptr;
  }
  void SetMarkup(int column, const QString& markup);
  // The markup caption of cell `column`; "" for none. Records of library
  // items build theirs from the item when asked.
  virtual QString MarkupOf(int column) const;
  // The range holding `column`: (column, column) when it is not merged.
  std::pair<int, int> RangeOf(int column) const;

protected:
  // Odd display rows shaded, even rows as the view draws them.
  static CRowColours ShadeOddRows(int row);
};

// A description as a preview line: each CR LF pair one blank.
QString PreviewLine(const std::string& description);
