#pragma once
// The frame's views: the folder tree, the item list and the remote player
// (over the application's player directory), and stand-ins for the views that
// do not exist yet, each saying what it will show.
#include "manager/shell/FrameViews.h"

class CPlaceholderViews : public IFrameViewFactory {
public:
  QWidget* CreateTreeView(QWidget* parent) override;
  QWidget* CreateItemView(QWidget* parent) override;
  QWidget* CreateStatusView(QWidget* parent) override;
  QWidget* CreateDevicesView(QWidget* parent) override;
  QWidget* CreatePlayerFrame(QWidget* parent) override;
};
