/*
 * Puts the renderer list and the playlist into a vertical splitter, connects them to the notifier
 * and then loads the renderers. The playlist is built on the renderer view, so that view has to be
 * made first.
 */
#include "manager/player/PlayerPane.h"

#include <QSplitter>

#include "manager/player/PlayerNotifier.h"
#include "manager/player/VexmiraMediaPlayerDevicesView.h"
#include "manager/player/VexmiraMediaPlayerView.h"

QWidget* CreatePlayerPane(IPlayerDirectory& directory, CPlayerNotifier* notifier, QWidget* parent) {
  auto* frame = new QSplitter(Qt::Vertical, parent);
  frame->setObjectName(QStringLiteral("playerFrame"));
  auto* renderers = new CVexmiraMediaPlayerDevicesView(directory, frame);
  auto* playlist = new CVexmiraMediaPlayerView(*renderers, frame);
  frame->addWidget(renderers);
  frame->addWidget(playlist);
  // Index 1 is the playlist, as it was added second.
  frame->setStretchFactor(1, 2);
  if (notifier) {
    // With the view as context object, the connection ends when the view is destroyed, so the
    // notifier may outlive the pane.
    QObject::connect(notifier, &CPlayerNotifier::fileStatusChanged, playlist,
                     [playlist](qint64, qint64 fileId, int status) { playlist->SetFileStatus(fileId, status); });
    QObject::connect(notifier, &CPlayerNotifier::playerChanged, renderers,
                     [renderers](qint64) { renderers->Actions().Update(); });
  }
  renderers->PopulateView();
  return frame;
}
