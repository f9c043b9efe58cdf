#pragma once
// Sorting and the quick filter of a report: rows sort by the cell rules of
// one column (no column: the model's order) and show when their search text
// holds the filter text, case ignored. GUI thread.
#include <QSortFilterProxyModel>

class CReportModel;

class CReportSortProxy : public QSortFilterProxyModel {
  Q_OBJECT
public:
  explicit CReportSortProxy(CReportModel* model, QObject* parent = nullptr);
  void SetFilterText(const QString& text);
  const QString& FilterText() const { return m_filter; }
  CReportModel* Report() const { return m_model; }

protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
  CReportModel* m_model;
  QString m_filter;
};
