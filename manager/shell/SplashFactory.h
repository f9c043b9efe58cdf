#pragma once
// Makes and ends the splash of start-up. The splash lives on the GUI thread
// (Qt widgets have no other) and is painted at once on every text change,
// between the start-up steps. Without the show flag it exists, takes texts
// and stays hidden. GUI thread.
#include <QPointer>
#include <QString>

#include <memory>

class CDlgSplashWindow;
class QWidget;

class CSplashFactory {
public:
  CSplashFactory();
  ~CSplashFactory();
  CSplashFactory(const CSplashFactory&) = delete;
  CSplashFactory& operator=(const CSplashFactory&) = delete;

  // True when the splash exists (also when it existed before).
  bool Create(bool show);
  // Do nothing without a splash.
  void SetTexts(const QString& line1, const QString& line2, const QString& line3);
  void SetStatusText(const QString& text);
  // Brings the shown splash to the front again.
  void Raise();
  // Ends the splash and gives the focus to `activate` (null: the active
  // window, if any). False when there was no splash.
  bool Close(QWidget* activate);

  CDlgSplashWindow* Window() const { return m_window.get(); }
  bool Shown() const { return m_show; }

private:
  std::unique_ptr<CDlgSplashWindow> m_window;
  bool m_show = false;
};
