#pragma once
// The pictures of the manager's commands, panes and window, painted here in
// one flat style (no picture files). GUI thread (QPixmap).
#include <QIcon>
#include <QImage>

class CCommandIcons {
public:
  // The picture of command `id` (a pane's toggle command gives the pane's);
  // a null icon for commands without one.
  static QIcon Icon(int id);
  // The program's own picture: window, tray and about box.
  static QIcon AppIcon();
  // The same picture `side` pixels square (the installed icons of the desktop).
  static QImage AppPicture(int side);
};
