#pragma once
// The views of the main window: the item list in the centre, and stand-ins
// for the panes whose views do not exist yet, each saying what it will show.
// The folder tree's stand-in answers the frame's first fill (so the window
// comes up) and selects nothing.
#include "manager/shell/FrameViews.h"

class CPlaceholderViews : public IFrameViewFactory {
public:
  QWidget* CreateTreeView(QWidget* parent) override;
  QWidget* CreateItemView(QWidget* parent) override;
  QWidget* CreateStatusView(QWidget* parent) override;
  QWidget* CreateDevicesView(QWidget* parent) override;
  QWidget* CreatePlayerFrame(QWidget* parent) override;
};
