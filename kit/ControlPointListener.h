#pragma once
// What a control point tells its listeners. Called on the control point's own
// threads, possibly several at once; a listener must not block for long.
#include <memory>
#include <utility>
#include <vector>

#include "kit/SoapAction.h"
#include "kit/UpnpDevice.h"

using CUpnpDeviceRef = std::shared_ptr<CUpnpDevice>;

class CControlPointListener {
public:
  virtual ~CControlPointListener() = default;
  // A root device was found and its descriptions read.
  virtual int OnDeviceAdded(const CUpnpDeviceRef& device) = 0;
  // A root device said byebye, its announcements expired, or it was removed.
  virtual int OnDeviceRemoved(const CUpnpDeviceRef& device) = 0;
  // The end of an InvokeAction: KIT_SUCCESS with the out-arguments (or the
  // device's UPnP error in the action), or the failure of the exchange.
  virtual int OnActionResponse(int result, const CUpnpDeviceRef& device, CSoapAction& action, void* user_data) = 0;
  // An event of a subscribed service; `service` already holds the new values.
  // A LastChange of AVTransport or RenderingControl comes with the variables
  // it holds for instance 0, decoded and stored in `service` as well.
  virtual int OnEventNotify(CUpnpService& service, const std::vector<std::pair<std::string, std::string>>& variables) = 0;
  // Asked after OnDeviceAdded: false when this listener needs no events of the
  // device. The control point subscribes to its evented services when any
  // listener wants them.
  virtual bool WantsEvents(const CUpnpDeviceRef& device) {
    (void)device;
    return true;
  }
};
