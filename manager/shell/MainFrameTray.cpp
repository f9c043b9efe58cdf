// The main frame and the world outside its views: the tray icon and going into
// it, closing and exiting.
#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cerrno>

#include "kit/LogManager.h"
#include "manager/shell/CommandIcons.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Profile.h"
#include "manager/shell/SettingsKeys.h"

namespace {

using namespace vxm::settings;

constexpr int kTrayTries = 60;

int Setting(const CIntSetting& setting) {
  return CProfile::GetInt(QString::fromLatin1(kSection), QString::fromLatin1(setting.key), setting.defaultValue);
}

}  // namespace

bool CMainFrame::TrayWanted() const {
  return Setting(kMinimizeToSystemTray) != 0 || Setting(kAlwaysShowTrayIcon) != 0;
}

bool CMainFrame::TryCreateTrayIcon() {
  if (m_tray) return true;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  m_tray = new QSystemTrayIcon(CCommandIcons::AppIcon(), this);
  m_tray->setToolTip(QStringLiteral("Vexmira Media"));
  m_tray->setContextMenu(m_trayMenu);
  connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
    if (isMinimized() || isHidden()) {
      OnRestore();
    } else {
      raise();
      activateWindow();
    }
  });
  // Shown now only when it is always to show; going into the tray shows it.
  m_tray->setVisible(Setting(kAlwaysShowTrayIcon) != 0);
  return true;
}

bool CMainFrame::CreateTrayIcon() {
  if (TryCreateTrayIcon()) return true;
  LOG_VXMM(LOG_SEVERE, "Failed to create tray icon, error: %ld", static_cast<long>(ENOENT));
  return false;
}

// The tray may come up after the manager (a session still starting): tried
// again every second, without holding up the window, up to 60 times.
void CMainFrame::RetryTrayIcon() {
  if (TryCreateTrayIcon()) {
    m_trayRetry.stop();
    return;
  }
  if (++m_trayTries < kTrayTries) return;
  m_trayRetry.stop();
  LOG_VXMM(LOG_SEVERE, "Failed to create tray icon, error: %ld", static_cast<long>(ETIMEDOUT));
}

void CMainFrame::MinimizeToTray() {
  if (!TrayWanted()) return;
  if (!m_tray && !CreateTrayIcon()) {
    // No tray to go to: an ordinary minimise, so the window is never lost.
    if (!isMinimized()) showMinimized();
    return;
  }
  m_wasMaximized = isMaximized() || (windowState() & Qt::WindowMaximized);
  m_tray->show();
  hide();
}

void CMainFrame::OnRestore() {
  if (!TrayWanted()) return;
  if (!m_tray) CreateTrayIcon();
  if (m_wasMaximized)
    showMaximized();
  else
    showNormal();
  raise();
  activateWindow();
  if (m_tray && Setting(kAlwaysShowTrayIcon) == 0) m_tray->hide();
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !isMinimized() || !isVisible()) return;
  if (Setting(kMinimizeToSystemTray) == 0 || !QSystemTrayIcon::isSystemTrayAvailable()) return;
  // Out of the state change itself, the window then goes into the tray.
  QTimer::singleShot(0, this, [this] {
    if (isMinimized()) MinimizeToTray();
  });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!m_exiting && Setting(kMinimizeOnClose) != 0) {
    event->ignore();
    showMinimized();
    return;
  }
  PrepareExit();
  QMainWindow::closeEvent(event);
}

void CMainFrame::OnFileExit() {
  if (Setting(kMinimizeOnClose) != 0) {
    showMinimized();
    return;
  }
  OnAppExit();
}

void CMainFrame::OnAppExit() {
  PrepareExit();
  close();
}

void CMainFrame::PrepareExit() {
  if (m_exiting) return;
  m_exiting = true;
  m_updateTimer.stop();
  m_trayRetry.stop();
  SaveLayout();
  if (ShutdownHook) ShutdownHook();
  if (m_tray) m_tray->hide();
}
