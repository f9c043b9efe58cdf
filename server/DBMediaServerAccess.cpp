// The device's HTTP entry: a request whose Host names another server is
// refused; every request but the icons passes the access gate first (icons
// only look their client up); the
// description is written for the client that asks; every answer gets Date,
// EXT and the client's Server value (icons' too).
#include "common/StringUtils.h"
#include "core/db/DBConnectionMap.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/devices/Devices.h"
#include "kit/HttpRequest.h"
#include "kit/HttpResponse.h"
#include "kit/LogManager.h"
#include "kit/RfcDate.h"
#include "server/AccessControl.h"
#include "server/DBMediaServer.h"

namespace {

constexpr const char* kIconPrefix = "/icon/";

bool IsIconRequest(const CHttpRequest& request) {
  return (request.IsMethod("GET") || request.IsMethod("HEAD")) && request.Path().rfind(kIconPrefix, 0) == 0;
}

}  // namespace

bool CDBMediaServer::NamesThisServer(const CHttpRequest& request) const {
  int fields = 0;
  for (const auto& [name, value] : request.Headers()) fields += CHttpHeaders::NameEquals(name, "Host");
  std::vector<std::string> addresses;
  for (const CNetworkInterface& entry : Interfaces()) addresses.push_back(entry.address);
  return fields <= 1 && CAccessControl::IsOwnHost(request.Host(), addresses, Port(), m_names);
}

int CDBMediaServer::CheckAccess(const CHttpRequest& request, bool description, std::unique_ptr<CDBDevice>& client) {
  const std::string local = request.LocalAddress().Ip();
  const std::string remote = request.RemoteAddress().Ip();
  if (!CAccessControl::InSubnet(Interfaces(), local, remote)) {
    LOG_VXMM(LOG_INFO, "Wrong subnet: %s", local.c_str());
    return KIT_FAILURE;
  }
  client = m_devices.GetDeviceHttp(request, request.LocalAddress(), request.RemoteAddress());
  if (!client) {
    LOG_VXMM(LOG_WARNING, "A device was not found!");
    // Only a description may go on (answered empty): no row, no rules to apply.
    return description ? KIT_SUCCESS : KIT_ERROR_PERMISSION_DENIED;
  }
  if (CAccessControl::Judge(*client, local, CDBFuncs::LocalNow()) != CAccessControl::kAllowed) {
    LOG_VXMM(LOG_INFO, "Refused %s %s from %s", request.Method().c_str(), request.Path().c_str(), remote.c_str());
    client.reset();
    return KIT_ERROR_PERMISSION_DENIED;
  }
  return KIT_SUCCESS;
}

int CDBMediaServer::DescribeTo(const CHttpRequest& request, CHttpResponse& response, const CDBDevice* client) {
  const std::string remote = request.RemoteAddress().Ip();
  LOG_VXMM(LOG_INFO, "ProcessGetDescription from: %s", remote.c_str());
  if (!client)
    return KIT_SUCCESS;  // an empty 200 answer
  SignalChange(1);  // the manager's device view refreshes
  std::string text;
  if (int result = GetDescription(text, *client); result != KIT_SUCCESS) {
    LOG_VXMM(LOG_FATAL, "NPT_CHECK failed, result=%d (%s) [%s]", result, KitResultText(result),
             "(GetDescription(doc, pDevice))");
    return result;
  }
  LOG_VXMM(LOG_INFO, "Returning description to %s [%s]:\r\n%s", remote.c_str(), client->DeviceFriendlyName.c_str(),
           text.c_str());
  response.SetBody(std::move(text));
  response.SetContentType("text/xml; charset=\"utf-8\"");
  return KIT_SUCCESS;
}

int CDBMediaServer::ProcessGetDescription(const CHttpRequest& request, CHttpResponse& response) {
  std::unique_ptr<CDBDevice> client;
  if (int result = CheckAccess(request, true, client); result != KIT_SUCCESS)
    return result;
  return DescribeTo(request, response, client.get());
}

int CDBMediaServer::DispatchFor(const CHttpRequest& request, CHttpResponse& response, const CDBDevice& client) {
  {
    std::lock_guard<std::mutex> lock(m_clientsLock);
    m_clients[&request] = &client;
  }
  const int result = Dispatch(request, response);
  std::lock_guard<std::mutex> lock(m_clientsLock);
  m_clients.erase(&request);
  return result;
}

std::unique_ptr<CDBDevice> CDBMediaServer::IdentifyClient(const CHttpRequest& request) {
  {
    std::lock_guard<std::mutex> lock(m_clientsLock);
    if (auto it = m_clients.find(&request); it != m_clients.end())
      return std::make_unique<CDBDevice>(*it->second);
  }
  return CDBMediaServerDelegate::IdentifyClient(request);
}

int CDBMediaServer::SetupResponse(const CHttpRequest& request, CHttpResponse& response) {
  MarkBoundedDBThread();  // a request's connections count against the pools' bounds
  LOG_VXMM(LOG_INFO, "Responding to: %s %s from %s", request.Method().c_str(), request.Path().c_str(),
           request.RemoteAddress().Ip().c_str());
  const bool description = (request.IsMethod("GET") || request.IsMethod("HEAD")) &&
                           vxm::EqualsNoCase(request.Path(), GetOptions().description_path);
  std::unique_ptr<CDBDevice> client;
  int result = KIT_SUCCESS;
  const bool icon = IsIconRequest(request);
  if (!NamesThisServer(request)) {
    LOG_VXMM(LOG_INFO, "Refused %s %s from %s: Host %s is not this server", request.Method().c_str(),
             request.Path().c_str(), request.RemoteAddress().Ip().c_str(), request.Host().substr(0, 256).c_str());
    result = KIT_ERROR_PERMISSION_DENIED;
  } else if (!icon) {
    result = CheckAccess(request, description, client);
  }
  if (result == KIT_SUCCESS)
    result = description ? DescribeTo(request, response, client.get())
             : client      ? DispatchFor(request, response, *client)
                           : Dispatch(request, response);
  response.AddHeaderIfAbsent("Date", CRfcDate::Now());
  response.AddHeaderIfAbsent("EXT", "");
  if (result == KIT_SUCCESS) {
    if (icon)  // icons pass without the gate and make no row; the client still decides the Server value
      client = m_devices.FindDeviceHttp(request, request.RemoteAddress());
    const bool own = client && client->Definition && !client->Definition->IdentityVxm.empty();
    response.SetHeader("Server", own ? client->Definition->IdentityVxm : GetOptions().server_header);
  }
  LOG_VXMM(LOG_INFO, "Responding with: %d (%s)", response.Status(), KitResultText(result));
  // The next request takes a kept connection (with its kept statements) back.
  ReleaseConnections();
  return result;
}
