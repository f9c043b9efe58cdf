/*
 * Orders and filters a report's rows by passing source row numbers to the model's Compare and
 * SearchText.
 */
#include "manager/views/ReportSortProxy.h"

#include "manager/views/ReportModel.h"

CReportSortProxy::CReportSortProxy(CReportModel* model, QObject* parent)
    : QSortFilterProxyModel(parent), m_model(model) {
  setSourceModel(model);
}

void CReportSortProxy::SetFilterText(const QString& text) {
  const QString trimmed = text.trimmed();
  // A text that differs only in its outer blanks does not make every row be filtered again.
  if (trimmed == m_filter) return;
  m_filter = trimmed;
  invalidateFilter();
}

bool CReportSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  return m_model->Compare(left.column(), left.row(), right.row()) < 0;
}

bool CReportSortProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  if (m_filter.isEmpty()) return true;
  return m_model->SearchText(sourceRow).contains(m_filter, Qt::CaseInsensitive);
}
