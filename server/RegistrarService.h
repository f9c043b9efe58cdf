#pragma once
// The media receiver registrar service (X_MS_MediaReceiverRegistrar:1): its
// type, id and service description. Its actions are answered by the device.
#include <memory>

#include "kit/UpnpService.h"

class CRegistrarService {
public:
  static constexpr const char* kType = "urn:microsoft.com:service:X_MS_MediaReceiverRegistrar:1";
  static constexpr const char* kId = "urn:microsoft.com:serviceId:X_MS_MediaReceiverRegistrar";
  static const char* Scpd();
  // A new service object (not yet added to a device).
  static std::unique_ptr<CUpnpService> Create();
  // Sets the four evented counters to their first values.
  static void SetInitialValues(CUpnpService& service);
};
