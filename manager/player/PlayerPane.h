#pragma once
// The Remote Player pane: the renderer list above the playlist, over
// `directory`; the row states and command ends `notifier` (may be null) sends
// reach both. The directory must outlive the pane. GUI thread.
class CPlayerNotifier;
class IPlayerDirectory;
class QWidget;

QWidget* CreatePlayerPane(IPlayerDirectory& directory, CPlayerNotifier* notifier, QWidget* parent);
