/*
 * Serves the rows of a report to a table view: the model owns one record per row, and data() finds
 * a cell by row and column. SetRecords replaces the rows as a whole, while RowChanged announces
 * edits made to a record got from Record(). Compare and SearchText take the model's own row
 * numbers and serve the sort proxy, which leaves the stored order alone.
 */
#include "manager/views/ReportModel.h"

#include "manager/shell/Msg.h"

CReportModel::CReportModel(std::vector<CReportColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

CReportModel::~CReportModel() = default;

int CReportModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int CReportModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CReportModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  // A record may have fewer cells than the report has columns; the view then gets an empty value.
  const CReportCell* cell = m_records[index.row()]->Cell(index.column());
  if (!cell) return {};
  if (role == Qt::DisplayRole) return CellDrawnText(*cell);
  // Only check cells answer this role; a value for other cells would draw a check box in them.
  if (role == Qt::CheckStateRole && cell->kind == ECellKind::kCheck) return cell->number ? Qt::Checked : Qt::Unchecked;
  return {};
}

QVariant CReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
  const int id = m_columns[section].captionId;
  return id > 0 ? CMsg(id).Text() : QString();
}

Qt::ItemFlags CReportModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && m_draggable) flags |= Qt::ItemIsDragEnabled;
  return flags;
}

Qt::DropActions CReportModel::supportedDragActions() const {
  return m_draggable ? Qt::CopyAction | Qt::MoveAction : Qt::IgnoreAction;
}

void CReportModel::SetRecords(std::vector<std::unique_ptr<CReportRecord>> records) {
  // The swap must stay between the two reset calls, so that views and proxies drop their indexes.
  // It frees the old records: pointers from Record() end here.
  beginResetModel();
  m_records = std::move(records);
  endResetModel();
}

CReportRecord* CReportModel::Record(int row) const {
  return row >= 0 && row < rowCount() ? m_records[row].get() : nullptr;
}

int CReportModel::Compare(int column, int rowA, int rowB) const {
  // The rows must be valid, they are not checked here. A cell missing in either row counts as
  // equal.
  const CReportCell* a = m_records[rowA]->Cell(column);
  const CReportCell* b = m_records[rowB]->Cell(column);
  if (!a || !b) return 0;
  return CompareCells(*a, *b);
}

QString CReportModel::SearchText(int row) const {
  const CReportRecord* record = Record(row);
  if (!record) return QString();
  if (!record->SearchText.isEmpty()) return record->SearchText;
  QString text;
  // The line end keeps a filter from matching across two captions: "ab" and "cd" are not found by
  // "bc".
  for (const CReportCell& cell : record->Cells) text += CellDrawnText(cell) + u'\n';
  return text;
}

void CReportModel::RowChanged(int row) {
  if (row < 0 || row >= rowCount()) return;
  Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void CReportModel::RetranslateHeaders() {
  if (columnCount() > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}
