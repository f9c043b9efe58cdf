/*
 * Sorts SOAP actions by name and either answers them from the services' state variables and fixed
 * values or hands them to the delegate with checked arguments. OnVerifyArguments and the handlers
 * work as a pair: the actions named by ChecksOwnArguments skip the host's check, so their handlers
 * must refuse bad input themselves. Errors are set on the action, and the returned kit code
 * separately says whether handling succeeded. The object itself adds only the delegate reference,
 * so handlers share no changing state of this class.
 */
#include "server/MediaServerBase.h"

#include <vector>

#include "common/StringUtils.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "server/SortCriteria.h"

namespace {

constexpr const char* kBrowseMetadata = "BrowseMetadata";
constexpr const char* kBrowseDirectChildren = "BrowseDirectChildren";

// Sets the error and returns a failure code together, so a handler can refuse its input in a
// single return statement.
int InvalidArgs(CSoapAction& action) {
  action.SetError(402, "Invalid args");
  return KIT_ERROR_INVALID_PARAMETERS;
}

}  // namespace

CMediaServerBase::CMediaServerBase(Options options, CMediaServerDelegate& delegate)
    : CDeviceHost(std::move(options)), m_delegate(delegate) {}

bool CMediaServerBase::ParseUi4(const std::string& text, uint32_t& value) {
  // Ten digits is the length of 4294967295. The limit keeps the sum at 9999999999 or less, which
  // fits 64 bits, so the range test after the loop sees the true number. It counts characters, not
  // value: "00000000001" is refused although it means 1.
  if (text.empty() || text.size() > 10)
    return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  if (number > 0xFFFFFFFFull)
    return false;
  // Written only once every check has passed, so a refused text leaves the caller's value as it
  // was.
  value = static_cast<uint32_t>(number);
  return true;
}

bool CMediaServerBase::ReadArgument(CSoapAction& action, const char* name, std::string& value) {
  return action.GetArgumentValue(name, value);
}

// The reads and number checks run left to right and stop at the first failure. They come before
// the sort check, so a request with both a bad count and a bad sort list gets 402, not 709.
int CMediaServerBase::ReadPaging(CSoapAction& action, SPaging& paging) {
  std::string start, count;
  if (!ReadArgument(action, "Filter", paging.filter) || !ReadArgument(action, "StartingIndex", start) ||
      !ReadArgument(action, "RequestedCount", count) || !ReadArgument(action, "SortCriteria", paging.sort) ||
      !ParseUi4(start, paging.start) || !ParseUi4(count, paging.count))
    return InvalidArgs(action);
  // The parsed keys serve only to prove that the list is well formed. They are dropped on return,
  // and the delegate receives the original text in paging.sort.
  std::vector<CSortCriteria::SKey> keys;
  if (!CSortCriteria::Parse(paging.sort, keys)) {
    action.SetError(709, "Unsupported or invalid sort criteria error");
    return KIT_FAILURE;
  }
  return KIT_SUCCESS;
}

int CMediaServerBase::OnBrowse(CSoapAction& action, const CHttpRequest& request) {
  std::string id, flag;
  if (!ReadArgument(action, "ObjectID", id) || !ReadArgument(action, "BrowseFlag", flag))
    return InvalidArgs(action);
  SPaging paging;
  // ReadPaging has already set the UPnP error, so its code is passed on unchanged; setting another
  // error here would hide the 709.
  if (int result = ReadPaging(action, paging); result != KIT_SUCCESS)
    return result;
  if (flag == kBrowseMetadata)
    return m_delegate.OnBrowseMetadata(action, id, paging.filter, paging.start, paging.count, paging.sort, request);
  if (flag == kBrowseDirectChildren)
    return m_delegate.OnBrowseDirectChildren(action, id, paging.filter, paging.start, paging.count, paging.sort,
                                             request);
  // The flag is compared with case, unlike action names, so "browsemetadata" ends here with 402.
  return InvalidArgs(action);
}

int CMediaServerBase::OnSearch(CSoapAction& action, const CHttpRequest& request) {
  std::string id, criteria;
  if (!ReadArgument(action, "ContainerID", id) || !ReadArgument(action, "SearchCriteria", criteria))
    return InvalidArgs(action);
  SPaging paging;
  if (int result = ReadPaging(action, paging); result != KIT_SUCCESS)
    return result;
  // With no criteria or "*" there is nothing to filter by, so the request is answered as a browse
  // of the container's direct children and OnSearchContainer is not called.
  if (criteria.empty() || criteria == "*")
    return m_delegate.OnBrowseDirectChildren(action, id, paging.filter, paging.start, paging.count, paging.sort,
                                             request);
  return m_delegate.OnSearchContainer(action, id, criteria, paging.filter, paging.start, paging.count, paging.sort,
                                      request);
}

int CMediaServerBase::OnGetCurrentConnectionInfo(CSoapAction& action, const CHttpRequest&) {
  std::string id;
  // Connection 0 is the one connection known here. A missing ConnectionID gets the same 706 as an
  // unknown one, and the text must match exactly, so "00" is refused.
  if (!action.GetArgumentValue("ConnectionID", id) || id != "0") {
    action.SetError(706, "No Such Connection.");
    return KIT_FAILURE;
  }
  static constexpr const char* kAnswer[][2] = {
      {"RcsID", "-1"}, {"AVTransportID", "-1"}, {"ProtocolInfo", "http-get:*:*:*"},
      {"PeerConnectionManager", "/"}, {"PeerConnectionID", "-1"}, {"Direction", "Output"},
      {"Status", "Unknown"}};
  for (const auto& [name, value] : kAnswer) action.SetArgumentValue(name, value);
  return KIT_SUCCESS;
}

// Fails without setting an error when the service or the variable is not found, leaving the choice
// of a code to the failure handling in the device host.
int CMediaServerBase::AnswerFromVariable(CSoapAction& action, const char* serviceType, const char* variable,
                                         const char* argument) {
  const CUpnpService* service = FindServiceByType(serviceType);
  std::string value;
  if (!service || !service->GetStateVariableValue(variable, value))
    return KIT_FAILURE;
  return action.SetArgumentValue(argument, value);
}

// The return value only tells whether the name was recognised; success or failure is in `result`.
// A known action that failed still yields true, so the caller must not go on to NoSuchAction for
// it. For an unknown name `result` is left untouched.
bool CMediaServerBase::HandleKitAction(CSoapAction& action, const CHttpRequest& request, int& result) {
  struct SVariableAnswer {
    const char* action;
    const char* service;
    const char* variable;
    const char* argument;
  };
  static constexpr SVariableAnswer kVariableAnswers[] = {
      {"GetSystemUpdateID", kContentDirectoryType, "SystemUpdateID", "Id"},
      {"GetSortCapabilities", kContentDirectoryType, "SortCapabilities", "SortCaps"},
      {"GetSearchCapabilities", kContentDirectoryType, "SearchCapabilities", "SearchCaps"},
      {"GetCurrentConnectionIDs", kConnectionManagerType, "CurrentConnectionIDs", "ConnectionIDs"},
  };
  const std::string& name = action.Name();
  if (vxm::EqualsNoCase(name, "Browse")) {
    result = OnBrowse(action, request);
  } else if (vxm::EqualsNoCase(name, "Search")) {
    result = OnSearch(action, request);
  } else if (vxm::EqualsNoCase(name, "GetProtocolInfo")) {
    result = AnswerFromVariable(action, kConnectionManagerType, "SourceProtocolInfo", "Source");
    // Sink is filled only after Source succeeded; otherwise a success here would overwrite the
    // earlier failure.
    if (result == KIT_SUCCESS)
      result = AnswerFromVariable(action, kConnectionManagerType, "SinkProtocolInfo", "Sink");
  } else if (vxm::EqualsNoCase(name, "GetCurrentConnectionInfo")) {
    result = OnGetCurrentConnectionInfo(action, request);
  } else {
    for (const auto& answer : kVariableAnswers) {
      if (vxm::EqualsNoCase(name, answer.action)) {
        result = AnswerFromVariable(action, answer.service, answer.variable, answer.argument);
        return true;
      }
    }
    return false;
  }
  return true;
}

int CMediaServerBase::NoSuchAction(CSoapAction& action) {
  LOG_VXMM(LOG_WARNING, "No SOAP action handler for: %s", action.Name().c_str());
  action.SetError(401, "No Such Action.");
  // Success is returned although an error is set: the 401 travels on the action itself, and a
  // failure code would report the handling as failed.
  return KIT_SUCCESS;
}

int CMediaServerBase::OnAction(CSoapAction& action, const CHttpRequest& request) {
  int result = KIT_SUCCESS;
  if (HandleKitAction(action, request, result))
    return result;
  return NoSuchAction(action);
}

// The action is const here, so this override can log it but cannot attach an error to it.
int CMediaServerBase::OnUnknownAction(const CSoapAction& action, const CHttpRequest&) {
  LOG_VXMM(LOG_WARNING, "No SOAP action handler for: %s", action.Name().c_str());
  return KIT_SUCCESS;
}

// A name added here loses the host's argument check, so its handler must then test each argument
// itself. The three listed set their own codes, which is how a missing ConnectionID becomes 706.
bool CMediaServerBase::ChecksOwnArguments(const std::string& action) const {
  return vxm::EqualsNoCase(action, "Browse") || vxm::EqualsNoCase(action, "Search") ||
         vxm::EqualsNoCase(action, "GetCurrentConnectionInfo");
}

int CMediaServerBase::OnVerifyArguments(CSoapAction& action, const CServiceDescription& scpd,
                                        const CHttpRequest& request) {
  if (ChecksOwnArguments(action.Name()))
    return KIT_SUCCESS;
  return CDeviceHost::OnVerifyArguments(action, scpd, request);
}

void CMediaServerBase::OnActionFailed(CSoapAction& action) { action.SetError(800, "Internal error"); }

int CMediaServerBase::ProcessHttpRequest(const CHttpRequest& request, CHttpResponse& response) {
  return m_delegate.ProcessFileRequest(request, response);
}
