#pragma once
// The drawing rules the manager's report views share: a selection keeps the
// focused highlight (the palette's active Highlight and HighlightedText, or
// the values set in their place) while the focus is in another window, so
// the selected rows stay easy to see. Install() puts one on a view; it follows
// palette, style and theme changes. GUI thread only.
#include <QObject>

class QAbstractItemView;

class CMyReportPaintManager : public QObject {
  Q_OBJECT
public:
  // Puts a paint manager on `view` (owned by the view) and applies it now.
  static CMyReportPaintManager* Install(QAbstractItemView* view);
  ~CMyReportPaintManager() override;

  // Copies the active selection colours of `view`'s palette into its inactive group.
  void RefreshMetrics();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit CMyReportPaintManager(QAbstractItemView* view);

  QAbstractItemView* m_view;
  bool m_refreshing = false;
};
