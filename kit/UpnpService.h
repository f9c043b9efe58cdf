#pragma once
// One UPnP service: identity, URLs, its description (SCPD) and the current
// values of its state variables. A hosted service reports evented changes to
// its publisher; a service seen by the control point keeps the values its
// events carried. Thread-safe.
#include <pugixml.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kit/ServiceDescription.h"

class CUpnpDevice;

class CUpnpService {
public:
  using Clock = std::chrono::steady_clock;
  using Variables = std::vector<std::pair<std::string, std::string>>;
  // Called (outside the service's lock) when an evented variable changed.
  using ChangeListener = std::function<void(CUpnpService& service)>;

  CUpnpService(std::string type, std::string id, std::string name);
  CUpnpService(const CUpnpService&) = delete;
  CUpnpService& operator=(const CUpnpService&) = delete;

  const std::string& Type() const { return m_type; }
  const std::string& Id() const { return m_id; }
  const std::string& Name() const { return m_name; }

  // URLs: relative paths for a hosted service, as the description says for a
  // discovered one. Hosted services get "/<uuid>/<name>/scpd.xml" etc. when added.
  std::string ScpdUrl() const;
  std::string ControlUrl() const;
  std::string EventUrl() const;
  void SetUrls(std::string scpd, std::string control, std::string event);

  // Parses and keeps the SCPD; state variables start at their default values.
  int SetScpd(const std::string& xml);
  bool HasScpd() const;
  const CServiceDescription& Description() const { return m_description; }

  // Hosted: sets a value; an evented variable whose value changes is queued for
  // its subscribers. KIT_ERROR_NO_SUCH_ITEM for a variable the SCPD lacks.
  int SetStateVariable(const std::string& name, const std::string& value);
  // Adds one to an unsigned value (wrapping to 0 after 4294967295).
  int IncStateVariable(const std::string& name);
  // Moderation: at most one event of this variable per `interval`.
  int SetStateVariableRate(const std::string& name, std::chrono::milliseconds interval);
  bool GetStateVariableValue(const std::string& name, std::string& value) const;
  // Every evented variable with its value, in SCPD order.
  Variables EventedVariables() const;
  // Takes the changed evented variables that are due at `now`; `next_due` gets
  // the earliest time a held-back (moderated) one becomes due, or max().
  Variables TakeDueChanges(Clock::time_point now, Clock::time_point& next_due);
  void SetChangeListener(ChangeListener listener);

  // Control point: stores values an event carried (any name).
  void UpdateStateVariables(const Variables& values);

  // Appends this service's <service> entry to a description's serviceList.
  void WriteDescription(pugi::xml_node service_list) const;

  CUpnpDevice* Device() const { return m_device; }
  void SetDevice(CUpnpDevice* device) { m_device = device; }

private:
  struct CVariable {
    std::string value;
    bool evented = false;
    bool pending = false;
    std::chrono::milliseconds rate{0};
    Clock::time_point last_sent{};
  };
  int SetLocked(const std::string& name, const std::string& value, bool& notify);

  const std::string m_type, m_id, m_name;
  CUpnpDevice* m_device = nullptr;
  mutable std::mutex m_lock;
  std::string m_scpdUrl, m_controlUrl, m_eventUrl;
  CServiceDescription m_description;
  bool m_hasScpd = false;
  std::map<std::string, CVariable> m_variables;
  ChangeListener m_listener;
};
