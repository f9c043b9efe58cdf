#include "manager/shell/PlaceholderViews.h"

#include <QLabel>
#include <QSplitter>

#include "manager/player/PlayerNotifier.h"
#include "manager/player/ThreadPlayerDirectory.h"
#include "manager/player/VexmiraMediaPlayerDevicesView.h"
#include "manager/player/VexmiraMediaPlayerView.h"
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

// The renderer list above the playlist, over the application's player
// directory; the players' row states and command ends reach both.
QWidget* CPlaceholderViews::CreatePlayerFrame(QWidget* parent) {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  if (!app || !app->PlayerDirectory())
    return Placeholder(parent, "playerPlaceholder",
                       "The renderers on the network and the playlist of the selected one will show here.");
  auto* frame = new QSplitter(Qt::Vertical, parent);
  frame->setObjectName(QStringLiteral("playerFrame"));
  auto* renderers = new CVexmiraMediaPlayerDevicesView(*app->PlayerDirectory(), frame);
  auto* playlist = new CVexmiraMediaPlayerView(*renderers, frame);
  frame->addWidget(renderers);
  frame->addWidget(playlist);
  frame->setStretchFactor(1, 2);
  if (CPlayerNotifier* notifier = app->PlayerNotifier()) {
    QObject::connect(notifier, &CPlayerNotifier::fileStatusChanged, playlist,
                     [playlist](qint64, qint64 fileId, int status) { playlist->SetFileStatus(fileId, status); });
    QObject::connect(notifier, &CPlayerNotifier::playerChanged, renderers,
                     [renderers](qint64) { renderers->Actions().Update(); });
  }
  renderers->PopulateView();
  return frame;
}
