/*
 * Creates the concrete widgets behind the frame's view factory, so the frame needs to know only
 * the interface. The tree, item and status views need just a parent; the devices view and the
 * player also depend on the application object and its player directory, and both cope with either
 * being absent.
 */
#include "manager/shell/PlaceholderViews.h"

#include <QLabel>

#include "manager/dialogs/DeviceDialogEditor.h"
#include "manager/player/PlayerPane.h"
#include "manager/player/ThreadPlayerDirectory.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/VexmiraMediaDevicesView.h"
#include "manager/views/VexmiraMediaStatusView.h"
#include "manager/views/VexmiraMediaTreeView.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

// The text is shown as given, without translation, and the label is disabled so that it appears
// greyed.
QLabel* Placeholder(QWidget* parent, const char* objectName, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(objectName));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setMargin(12);
  label->setEnabled(false);
  return label;
}

}  // namespace

QWidget* CPlaceholderViews::CreateTreeView(QWidget* parent) { return new CVexmiraMediaTreeView(parent); }

QWidget* CPlaceholderViews::CreateItemView(QWidget* parent) { return new CVexmiraMediaView(parent); }

QWidget* CPlaceholderViews::CreateStatusView(QWidget* parent) { return new CVexmiraMediaStatusView(parent); }

QWidget* CPlaceholderViews::CreateDevicesView(QWidget* parent) {
  // The remote player's directory tells which devices are renderers now.
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  // The editor gets the same parent as the view, not the view itself.
  return new CVexmiraMediaDevicesView(parent, new CDeviceDialogEditor(parent), app ? app->PlayerDirectory() : nullptr);
}

QWidget* CPlaceholderViews::CreatePlayerFrame(QWidget* parent) {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  // The pane takes the directory by reference, so it must exist before it is dereferenced.
  if (app && app->PlayerDirectory()) return CreatePlayerPane(*app->PlayerDirectory(), app->PlayerNotifier(), parent);
  return Placeholder(parent, "playerPlaceholder",
                     "The renderers on the network and the playlist of the selected one will show here.");
}
