#pragma once
// The media-server base on the kit's device host: reads and checks the
// arguments of Browse and Search and hands them to the delegate, answers the
// ContentDirectory capability actions and the ConnectionManager from the
// services' state variables, and passes every other HTTP request to the
// delegate. UPnP errors: 402 for missing or malformed arguments, 709 for
// sort criteria that are no sort list, 800 for a failure without a code, 401
// (HTTP 200) for an action it does not know: the device host's "Invalid
// Action" for one the addressed service does not describe, which reaches no
// handler.
#include <string>

#include "kit/DeviceHost.h"
#include "server/MediaServerDelegate.h"

class CMediaServerBase : public CDeviceHost {
public:
  static constexpr const char* kContentDirectoryType = "urn:schemas-upnp-org:service:ContentDirectory:1";
  static constexpr const char* kContentDirectoryId = "urn:upnp-org:serviceId:ContentDirectory";
  static constexpr const char* kConnectionManagerType = "urn:schemas-upnp-org:service:ConnectionManager:1";
  static constexpr const char* kConnectionManagerId = "urn:upnp-org:serviceId:ConnectionManager";

  // `delegate` must outlive the device.
  CMediaServerBase(Options options, CMediaServerDelegate& delegate);

  // "0".."4294967295" without sign or blanks; false otherwise.
  static bool ParseUi4(const std::string& text, uint32_t& value);

protected:
  // The kit's actions by name (case ignored); an unknown name gets 401.
  int OnAction(CSoapAction& action, const CHttpRequest& request) override;
  // Logs an action the addressed service does not describe; its 401 goes with HTTP 200.
  int OnUnknownAction(const CSoapAction& action, const CHttpRequest& request) override;
  int OnVerifyArguments(CSoapAction& action, const CServiceDescription& scpd, const CHttpRequest& request) override;
  void OnActionFailed(CSoapAction& action) override;
  int ProcessHttpRequest(const CHttpRequest& request, CHttpResponse& response) override;

  // True when the action's handler checks its own arguments.
  virtual bool ChecksOwnArguments(const std::string& action) const;
  // Runs the kit's handler of the action into `result`; false for other names.
  bool HandleKitAction(CSoapAction& action, const CHttpRequest& request, int& result);
  // 401 "No Such Action." answered with HTTP 200, logged.
  int NoSuchAction(CSoapAction& action);

  int OnBrowse(CSoapAction& action, const CHttpRequest& request);
  int OnSearch(CSoapAction& action, const CHttpRequest& request);
  int OnGetCurrentConnectionInfo(CSoapAction& action, const CHttpRequest& request);
  // Sets `argument` from the state variable of the service of `serviceType`.
  int AnswerFromVariable(CSoapAction& action, const char* serviceType, const char* variable, const char* argument);

  CMediaServerDelegate& m_delegate;

private:
  struct SPaging {
    std::string filter, sort;
    uint32_t start = 0, count = 0;
  };
  // Filter, StartingIndex, RequestedCount and SortCriteria; sets 402 or 709.
  static int ReadPaging(CSoapAction& action, SPaging& paging);
  static bool ReadArgument(CSoapAction& action, const char* name, std::string& value);
};
