/*
 * Opens help pages, swaps a page sheet in for a dialog's placeholder and brings windows forward.
 * PlacePropertySheet finds the placeholder by name and leaves the swap to FitPropertySheet.
 */
#include "manager/shell/WindowHelpers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLayout>
#include <QTabWidget>
#include <QUrl>
#include <QWidget>

#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/VexmiraMediaApp.h"

namespace {

constexpr int kMsgHelpNotOpened = 45910;
constexpr int kMsgNoOpener = 45911;

}  // namespace

void ShowHelp(int context) {
  const CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  if (!app) return;
  const QString page = app->ProgramFolder() + QStringLiteral("help/%1.html").arg(context);
  // The file test comes first, so a missing page ends quietly without asking the desktop; only an
  // existing page that fails to open reaches the prompt.
  if (!QFileInfo(page).isFile() || QDesktopServices::openUrl(QUrl::fromLocalFile(page))) return;
  // Nothing opened it (no opener on this desktop): the person is told where the page is.
  QWidget* owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
  ThePrompt().Ask(CPromptRequest::Error(owner, CMsg(kMsgHelpNotOpened), FormatMsg(kMsgNoOpener, {page}), true));
}

void PlacePropertySheet(QWidget* dialog, QTabWidget* sheet) {
  if (!dialog) return;
  QWidget* placeholder = dialog->findChild<QWidget*>(QStringLiteral("sheetPlaceholder"));
  if (!placeholder) return;
  FitPropertySheet(dialog, sheet, placeholder);
}

void FitPropertySheet(QWidget* dialog, QTabWidget* sheet, QWidget* placeholder) {
  if (!sheet) {
    ThePrompt().Ask(CPromptRequest::MessageBox(
        dialog,
        QStringLiteral("ERROR!\r\n\r\n%1 (%2)\r\n\r\nPlease take note of the above information and contact support!")
            .arg(QStringLiteral(__FILE__))
            .arg(__LINE__),
        vxm::prompt::kIconError, vxm::prompt::kButtonOk));
    return;
  }
  if (!dialog || !placeholder) return;
  QWidget* host = placeholder->parentWidget() ? placeholder->parentWidget() : dialog;
  // The sheet must share the placeholder's parent, because both the layout and the copied geometry
  // below are relative to it.
  sheet->setParent(host);
  QLayout* layout = host->layout();
  // replaceWidget hands back the layout item that held the placeholder, and the caller must delete
  // it. Null means no layout manages the placeholder, so its geometry is copied instead.
  QLayoutItem* replaced = layout ? layout->replaceWidget(placeholder, sheet) : nullptr;
  if (replaced)
    delete replaced;
  else
    sheet->setGeometry(placeholder->geometry());
  placeholder->hide();
  // setParent hides a widget, so the sheet has to be shown again.
  sheet->show();
}

void BringWindowToFront(QWidget* window) {
  if (!window) return;
  // show() alone would leave a minimised window minimised.
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
  window->update();
}
