#pragma once
// The rows of a report as a table model: one record per row, one column per
// cell. Display is each cell's drawn text; the delegate reads the records
// themselves (markup, pictures, colours). Columns carry a caption from the
// string table (0: none) and whether the user may sort by them. GUI thread.
#include <QAbstractTableModel>

#include <memory>
#include <vector>

#include "manager/views/ReportRecord.h"

struct CReportColumn {
  int captionId = 0;  // string-table text; 0 for an empty caption
  bool sortable = true;
};

class CReportModel : public QAbstractTableModel {
  Q_OBJECT
public:
  CReportModel(std::vector<CReportColumn> columns, QObject* parent = nullptr);
  ~CReportModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDragActions() const override;

  // Rows may be dragged out (copy or move); off by default.
  void SetRowsDraggable(bool draggable) { m_draggable = draggable; }

  // Replaces every row (one reset).
  void SetRecords(std::vector<std::unique_ptr<CReportRecord>> records);
  void Clear() { SetRecords({}); }
  CReportRecord* Record(int row) const;
  const CReportColumn& Column(int column) const { return m_columns.at(column); }
  // Sorting order of two rows by one column (CompareCells).
  int Compare(int column, int rowA, int rowB) const;
  // The text the quick filter looks in: the record's search text, else its captions.
  QString SearchText(int row) const;
  // A row's cells or markup changed (repaint and new height).
  void RowChanged(int row);
  // The captions are loaded again (language change).
  void RetranslateHeaders();

private:
  std::vector<CReportColumn> m_columns;
  std::vector<std::unique_ptr<CReportRecord>> m_records;
  bool m_draggable = false;
};
