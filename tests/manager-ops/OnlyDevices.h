#pragma once
// Passes to a listener only the devices of this test: the whole suite shares
// the namespace, so other tests' renderers announce from the same addresses.
#include <mutex>
#include <set>
#include <string>

#include "kit/ControlPointListener.h"

namespace playertest {

class COnlyDevices : public CControlPointListener {
public:
  COnlyDevices(CControlPointListener& inner, std::set<std::string> uuids)
      : m_inner(inner), m_uuids(std::move(uuids)) {}
  int OnDeviceAdded(const CUpnpDeviceRef& device) override {
    return Ours(device) ? m_inner.OnDeviceAdded(device) : 0;
  }
  int OnDeviceRemoved(const CUpnpDeviceRef& device) override {
    return Ours(device) ? m_inner.OnDeviceRemoved(device) : 0;
  }
  int OnActionResponse(int result, const CUpnpDeviceRef& device, CSoapAction& action, void* data) override {
    return m_inner.OnActionResponse(result, device, action, data);
  }
  int OnEventNotify(CUpnpService& service, const std::vector<std::pair<std::string, std::string>>& vars) override {
    return m_inner.OnEventNotify(service, vars);
  }
  bool WantsEvents(const CUpnpDeviceRef& device) override { return Ours(device) && m_inner.WantsEvents(device); }

private:
  bool Ours(const CUpnpDeviceRef& device) const { return device && m_uuids.count(device->uuid) > 0; }
  CControlPointListener& m_inner;
  const std::set<std::string> m_uuids;
};

}  // namespace playertest
