/*
 * Pictures three windows in turn: the welcome dialog, the options sheet with its navigator, and a
 * main window in two themes. Each helper makes its own window, saves it and hides it again before
 * returning its result. The main window shows whatever the library database holds by then, so
 * scenes that fill it have to run earlier.
 */
#include "manager/scenes/OptionsScenes.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTreeWidget>

#include <cstdlib>
#include <string>

#include "manager/dialogs/DlgWelcome.h"
#include "manager/dialogs/OptionsTreeNavigator.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/ColorTheme.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Msg.h"
#include "manager/scenes/SceneSupport.h"

namespace {

constexpr int kDarkTheme = 8;

// The welcome dialog with HOME pointing at a home that has the three folders.
bool SaveWelcome(const QString& folder, QStringList& written, QString& error) {
  const QString home = QDir::tempPath() + QStringLiteral("/welcome-home");
  for (const char* name : {"Videos", "Music", "Pictures"}) QDir().mkpath(home + u'/' + QLatin1String(name));
  const QByteArray saved = qgetenv("HOME");
  // The variable holds for the whole process, so it is changed just around the constructor, where
  // the dialog takes in the home folders, and put back before any event runs.
  qputenv("HOME", home.toLocal8Bit());
  CDlgWelcome dialog(nullptr);
  qputenv("HOME", saved);
  dialog.show();
  const bool done = SaveSettledScene(dialog, folder, QStringLiteral("welcome-dialog.png"), written, error);
  dialog.hide();
  return done;
}

bool SaveOptions(const QString& folder, QStringList& written, QString& error) {
  CPSOptions sheet(CMsg(613), nullptr, CPSOptions::kAllPages);
  sheet.SetNavigator(std::make_unique<COptionsTreeNavigator>(CPSOptions::kAllPages));
  sheet.resize(720, 480);
  sheet.show();
  // Page numbers start at 0, so this opens the third page.
  sheet.SetActivePage(2);
  const bool done = SaveSettledScene(sheet, folder, QStringLiteral("options-navigator.png"), written, error);
  sheet.hide();
  return done;
}

bool SaveThemes(const QString& folder, QStringList& written, QString& error) {
  CMainFrame frame;
  frame.resize(1100, 700);
  frame.InitialPopulate();  // the library the earlier scenes made
  frame.SetColorTheme(0);
  frame.show();
  bool done = SaveSettledScene(frame, folder, QStringLiteral("main-window-theme-0.png"), written, error);
  frame.SetColorTheme(kDarkTheme);
  // Skipped when the first picture failed, while the theme reset and hide() below run either way.
  done = done && SaveSettledScene(frame, folder, QStringLiteral("main-window-theme-dark.png"), written, error);
  frame.SetColorTheme(0);
  frame.hide();
  return done;
}

}  // namespace

bool SaveOptionsScenes(const QString& folder, QStringList& written, QString& error) {
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("could not make ") + folder;
    return false;
  }
  return SaveWelcome(folder, written, error) && SaveOptions(folder, written, error) &&
         SaveThemes(folder, written, error);
}
