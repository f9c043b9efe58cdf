/*
 * Holds one splash window at a time, from Create to Close. The text and raise calls pass through
 * to it, and Close destroys it before it hands the focus on.
 */
#include "manager/shell/SplashFactory.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "manager/shell/DlgSplashWindow.h"

CSplashFactory::CSplashFactory() = default;

CSplashFactory::~CSplashFactory() { Close(nullptr); }

bool CSplashFactory::Create(bool show) {
  // A second call keeps the existing window and its show flag; the new `show` is ignored.
  if (m_window) return true;
  m_window = std::make_unique<CDlgSplashWindow>();
  m_show = show;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), m_window->size());
    frame.moveCenter(screen->availableGeometry().center());
    m_window->move(frame.topLeft());
  }
  if (show) {
    m_window->show();
    // Painted right here, because the next start-up step may run before the event loop delivers a
    // paint event.
    m_window->repaint();
  }
  return true;
}

void CSplashFactory::SetTexts(const QString& line1, const QString& line2, const QString& line3) {
  if (m_window) m_window->SetTexts(line1, line2, line3);
}

void CSplashFactory::SetStatusText(const QString& text) {
  if (m_window) m_window->SetStatusText(text);
}

void CSplashFactory::Raise() {
  if (!m_window || !m_show) return;
  m_window->raise();
  m_window->repaint();
}

bool CSplashFactory::Close(QWidget* activate) {
  if (!m_window) return false;
  m_window->hide();
  m_window.reset();
  // Looked up after the splash is gone, so that the splash itself cannot be picked.
  if (!activate) activate = QApplication::activeWindow();
  if (activate) {
    activate->setFocus();
    if (m_show) activate->activateWindow();
  }
  return true;
}
