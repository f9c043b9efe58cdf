#pragma once
// The devices view's editor: the device dialog over the application's device
// definitions. A QObject so that the pane that holds the view owns it. GUI thread.
#include <QObject>

#include "manager/views/DeviceEditor.h"

class CDeviceDialogEditor : public QObject, public IDeviceEditor {
  Q_OBJECT
public:
  explicit CDeviceDialogEditor(QObject* owner) : QObject(owner) {}
  bool EditDevice(QWidget* parent, int64_t deviceId) override;
};
