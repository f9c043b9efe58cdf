#pragma once
// The frame's views: the folder tree, the item list, the status page, the
// devices view and the remote player (over the application's player
// directory; without one a stand-in saying what it will show).
#include "manager/shell/FrameViews.h"

class CPlaceholderViews : public IFrameViewFactory {
public:
  QWidget* CreateTreeView(QWidget* parent) override;
  QWidget* CreateItemView(QWidget* parent) override;
  QWidget* CreateStatusView(QWidget* parent) override;
  QWidget* CreateDevicesView(QWidget* parent) override;
  QWidget* CreatePlayerFrame(QWidget* parent) override;
};
