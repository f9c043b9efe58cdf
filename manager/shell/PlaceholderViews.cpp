#include "manager/shell/PlaceholderViews.h"

#include <QLabel>

#include "manager/player/PlayerPane.h"
#include "manager/player/ThreadPlayerDirectory.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/VexmiraMediaTreeView.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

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

QWidget* CPlaceholderViews::CreateStatusView(QWidget* parent) {
  return Placeholder(parent, "statusPlaceholder",
                     "The server's state and the work in progress (scanning, conversions, streams) will show here.");
}

QWidget* CPlaceholderViews::CreateDevicesView(QWidget* parent) {
  return Placeholder(parent, "devicesPlaceholder", "The client devices that use the library will be listed here.");
}

QWidget* CPlaceholderViews::CreatePlayerFrame(QWidget* parent) {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  if (app && app->PlayerDirectory()) return CreatePlayerPane(*app->PlayerDirectory(), app->PlayerNotifier(), parent);
  return Placeholder(parent, "playerPlaceholder",
                     "The renderers on the network and the playlist of the selected one will show here.");
}
