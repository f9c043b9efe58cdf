#pragma once
// Stand-ins for the library views until they exist: each pane and the centre
// say what they will show. The folder tree's stand-in answers the frame's
// first fill (so the window comes up) and selects nothing.
#include "manager/shell/FrameViews.h"

class CPlaceholderViews : public IFrameViewFactory {
public:
  QWidget* CreateTreeView(QWidget* parent) override;
  QWidget* CreateItemView(QWidget* parent) override;
  QWidget* CreateStatusView(QWidget* parent) override;
  QWidget* CreateDevicesView(QWidget* parent) override;
  QWidget* CreatePlayerFrame(QWidget* parent) override;
};
