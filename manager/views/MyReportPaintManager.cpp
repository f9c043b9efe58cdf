/*
 * Keeps a view's inactive selection colours equal to its active ones. Install() hooks the manager
 * in as an event filter and copies the colours once; later palette and style changes arrive in
 * eventFilter, which copies them again.
 */
#include "manager/views/MyReportPaintManager.h"

#include <QAbstractItemView>
#include <QEvent>

CMyReportPaintManager* CMyReportPaintManager::Install(QAbstractItemView* view) {
  auto* manager = new CMyReportPaintManager(view);
  view->installEventFilter(manager);
  manager->RefreshMetrics();
  return manager;
}

CMyReportPaintManager::CMyReportPaintManager(QAbstractItemView* view) : QObject(view), m_view(view) {}

CMyReportPaintManager::~CMyReportPaintManager() = default;

void CMyReportPaintManager::RefreshMetrics() {
  // setPalette below sends a PaletteChange that comes back through eventFilter during the call;
  // the flag stops that recursion.
  if (m_refreshing) return;
  m_refreshing = true;
  QPalette palette = m_view->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setBrush(QPalette::Inactive, role, palette.brush(QPalette::Active, role));
  m_view->setPalette(palette);
  m_refreshing = false;
}

bool CMyReportPaintManager::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == m_view && (type == QEvent::PaletteChange || type == QEvent::StyleChange)) RefreshMetrics();
  return QObject::eventFilter(watched, event);
}
