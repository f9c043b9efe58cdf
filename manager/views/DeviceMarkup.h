#pragma once
// The two-line description of a client device in the devices view: its
// name, address and identity (and "Media Renderer: Yes" when it is one of
// `renderers`, matched by UUID, case ignored; null: no media controller),
// then its definition and settings. Every text from the device is escaped.
// Any thread.
#include <QString>

#include <vector>

#include "manager/shell/RendererSource.h"

class CDBDevice;

class CDeviceMarkup {
public:
  static QString FormatDeviceText(const CDBDevice& device, const std::vector<CRendererEntry>* renderers);
};
