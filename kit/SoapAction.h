#pragma once
// One UPnP action call: the action's name and service type, its argument
// values and an error code. Used by the device host (a call to answer) and by
// the control point (a call to send).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/ServiceDescription.h"

class CUpnpService;

class CSoapAction {
public:
  using Arguments = std::vector<std::pair<std::string, std::string>>;

  // `description` (may be null) must outlive the action; it orders and checks arguments.
  CSoapAction(std::string service_type, std::string name, const CActionDescription* description);

  const std::string& Name() const { return m_name; }
  const std::string& ServiceType() const { return m_serviceType; }
  const CActionDescription* Description() const { return m_description; }

  // Argument names compare without regard to case; with a description a value
  // is kept under the declared name.
  // Sets an argument; with a description, KIT_ERROR_NO_SUCH_ITEM for a name it lacks.
  int SetArgumentValue(const std::string& name, std::string value);
  // The value of an in or out argument; false (and "") when it was not set.
  bool GetArgumentValue(const std::string& name, std::string& value) const;
  std::string GetArgumentValue(const std::string& name) const;
  // In or out arguments in the declared order. Without a description the
  // values as set are in-arguments and there are no out-arguments: an answer
  // is written from a description only.
  Arguments InArguments() const { return Ordered(false); }
  Arguments OutArguments() const { return Ordered(true); }
  // Calls `visit(name, value)` for each argument of that direction in the
  // order of In/OutArguments, without copying the values.
  using Visitor = std::function<void(const std::string& name, const std::string& value)>;
  void VisitArguments(bool out, const Visitor& visit) const;

  // UPnP error (0: none).
  void SetError(int code, std::string description);
  int ErrorCode() const { return m_errorCode; }
  const std::string& ErrorDescription() const { return m_errorDescription; }

  // Device side: every declared in-argument present and valid for its related
  // state variable; else sets 402 "Invalid Args" and returns KIT_ERROR_INVALID_PARAMETERS.
  int VerifyInArguments(const CServiceDescription& scpd);
  // Device side: every out-argument not set yet takes its related state variable's value.
  void SetOutArgumentsFromStateVariables(const CUpnpService& service);

private:
  bool IsOut(const std::string& name) const;
  const std::string* Find(const std::string& name) const;
  Arguments Ordered(bool out) const;

  std::string m_serviceType;
  std::string m_name;
  const CActionDescription* m_description;
  Arguments m_values;
  int m_errorCode = 0;
  std::string m_errorDescription;
};
