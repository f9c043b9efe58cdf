#include "kit/DeviceHost.h"

#include <sstream>

#include "common/StringUtils.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/RfcDate.h"
#include "kit/SoapParser.h"
#include "kit/SoapWriter.h"
#include "kit/UpnpType.h"
#include "kit/XmlText.h"

namespace {

constexpr const char* kXmlType = "text/xml; charset=\"utf-8\"";

// The call's arguments into `action`: the first of each name; with a
// description only its in-arguments (names match without regard to case).
void TakeArguments(const CSoapRequest& call, CSoapAction& action) {
  const CActionDescription* description = action.Description();
  for (const auto& [name, value] : call.arguments) {
    const CActionArgument* argument = description ? description->FindArgument(name) : nullptr;
    std::string existing;
    if ((!description || (argument && !argument->out)) && !action.GetArgumentValue(name, existing))
      action.SetArgumentValue(name, value);
  }
}

}  // namespace

CDeviceHost::CDeviceHost(Options options) : m_options(std::move(options)) {}

CDeviceHost::~CDeviceHost() { Stop(); }

int CDeviceHost::AddHostedService(std::unique_ptr<CUpnpService> service, const std::string& scpd) {
  if (!service)
    return KIT_ERROR_INVALID_PARAMETERS;
  if (int result = service->SetScpd(scpd); result != KIT_SUCCESS)
    return result;
  const std::string base = "/" + uuid + "/" + service->Name() + "/";
  service->SetUrls(base + "scpd.xml", base + "control.xml", base + "event.xml");
  AddService(std::move(service));
  return KIT_SUCCESS;
}

void CDeviceHost::AddHostedIcon(std::string mime_type, int width, int height, int depth, std::string url,
                                std::string data) {
  AddIcon(CUpnpIcon{std::move(mime_type), width, height, depth, std::move(url), std::move(data)});
}

std::string CDeviceHost::DescriptionUrl(const std::string& address) const {
  return vxm::Format("http://%s:%u%s", address.c_str(), static_cast<unsigned>(m_port),
                     m_options.description_path.c_str());
}

int CDeviceHost::ResolveInterfaces() {
  std::vector<CNetworkInterface> all;
  if (CNetworkInterfaces::List(all, true) != 0)
    return KIT_FAILURE;
  if (m_options.addresses.empty()) {
    m_interfaces = all;
    return m_interfaces.empty() ? KIT_FAILURE : KIT_SUCCESS;
  }
  m_interfaces.clear();
  for (const auto& address : m_options.addresses) {
    CNetworkInterface entry;
    if (!CNetworkInterfaces::FindByAddress(address, entry)) {
      // Loopback is listed only when nothing else is up; it may still be asked for.
      if (address.rfind("127.", 0) != 0)
        return KIT_ERROR_INVALID_PARAMETERS;
      entry = CNetworkInterface{"lo", 1, address, "255.0.0.0", true};
    }
    m_interfaces.push_back(entry);
  }
  return KIT_SUCCESS;
}

int CDeviceHost::Start() {
  if (m_started)
    return KIT_ERROR_INVALID_STATE;
  int result = ResolveInterfaces();
  if (result == KIT_SUCCESS)
    result = SetupServices();
  if (result == KIT_SUCCESS)
    result = SetupIcons();
  if (result != KIT_SUCCESS)
    return result;
  // Publishers first: the HTTP threads read the list from their first request on.
  for (const auto& service : Services()) {
    m_publishers.push_back(std::make_unique<CEventPublisher>(*service, m_options.gena));
    m_publishers.back()->Start();
  }
  m_port = m_options.port;
  for (const auto& entry : m_interfaces) {
    CHttpServer::Options http = m_options.http;
    http.address = CSocketAddress(entry.address, m_port);
    http.serverHeader = m_options.server_header;
    auto server = std::make_unique<CHttpServer>(*this, http);
    if ((result = server->Start()) != KIT_SUCCESS) {
      LOG_PLATINUM(LOG_SEVERE, "Cannot serve on %s:%u: %d", entry.address.c_str(), m_port, result);
      Stop();
      return result;
    }
    m_port = server->BoundAddress().Port();
    m_servers.push_back(std::move(server));
  }
  CSsdpDeviceInfo info{uuid, device_type, {}, m_options.server_header, m_options.max_age};
  for (const auto& service : Services()) info.service_types.push_back(service->Type());
  auto ssdp = std::make_unique<CSsdpServer>(info, m_interfaces, m_port, m_options.description_path, m_options.ssdp);
  if ((result = ssdp->Start()) != KIT_SUCCESS) {
    Stop();
    return result;
  }
  {
    std::lock_guard lock(m_ssdpLock);
    m_ssdp = std::move(ssdp);
  }
  m_started = true;
  return KIT_SUCCESS;
}

void CDeviceHost::Stop() {
  std::unique_ptr<CSsdpServer> ssdp;
  {
    std::lock_guard lock(m_ssdpLock);
    ssdp = std::move(m_ssdp);
  }
  if (ssdp)
    ssdp->Stop();
  for (auto& server : m_servers) server->Stop();
  for (auto& publisher : m_publishers) publisher->Stop();
  m_servers.clear();
  m_publishers.clear();
  m_started = false;
}

int CDeviceHost::ResendAdvertisement(std::chrono::milliseconds delay, std::chrono::milliseconds repeat) {
  std::lock_guard lock(m_ssdpLock);
  if (!m_ssdp)
    return KIT_ERROR_INVALID_STATE;
  m_ssdp->ScheduleAnnouncement(delay, repeat, true);
  return KIT_SUCCESS;
}

std::string CDeviceHost::SaveDocument(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + out.str();
}

int CDeviceHost::WriteDevice(pugi::xml_node root) {
  pugi::xml_node device = root.append_child("device");
  CXmlText::AddChild(device, "deviceType", device_type);
  CXmlText::AddChild(device, "friendlyName", friendly_name);
  CXmlText::AddChild(device, "manufacturer", manufacturer);
  CXmlText::AddChild(device, "manufacturerURL", manufacturer_url);
  CXmlText::AddChild(device, "modelDescription", model_description);
  CXmlText::AddChild(device, "modelName", model_name);
  CXmlText::AddChild(device, "modelNumber", model_number);
  CXmlText::AddChild(device, "modelURL", model_url);
  CXmlText::AddChild(device, "serialNumber", serial_number);
  CXmlText::AddChild(device, "UDN", "uuid:" + uuid);
  for (const auto& doc : dlna_docs) {
    if (!doc.empty())
      CXmlText::AddChild(device, "dlna:X_DLNADOC", doc);
  }
  if (!dlna_caps.empty())
    CXmlText::AddChild(device, "dlna:X_DLNACAP", dlna_caps);
  if (!presentation_url.empty())
    CXmlText::AddChild(device, "presentationURL", presentation_url);
  WriteIconList(device);
  pugi::xml_node list = device.append_child("serviceList");
  for (const auto& service : Services()) service->WriteDescription(list);
  return KIT_SUCCESS;
}

int CDeviceHost::GetDescription(std::string& text) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  root.append_attribute("xmlns") = "urn:schemas-upnp-org:device-1-0";
  root.append_attribute("xmlns:dlna") = "urn:schemas-dlna-org:device-1-0";
  pugi::xml_node spec = root.append_child("specVersion");
  spec.append_child("major").text().set(1);
  spec.append_child("minor").text().set(0);
  if (int result = WriteDevice(root); result != KIT_SUCCESS)
    return result;
  text = SaveDocument(doc);
  return KIT_SUCCESS;
}

int CDeviceHost::SetupResponse(const CHttpRequest& request, CHttpResponse& response) {
  const int result = Dispatch(request, response);
  response.AddHeaderIfAbsent("Date", CRfcDate::Now());
  response.AddHeaderIfAbsent("EXT", "");
  if (result == KIT_SUCCESS)
    response.SetHeader("Server", ServerHeader(request));
  return result;
}

std::string CDeviceHost::ServerHeader(const CHttpRequest&) { return m_options.server_header; }

int CDeviceHost::Dispatch(const CHttpRequest& request, CHttpResponse& response) {
  if (request.IsMethod("POST") && FindServiceByUrl(request.Path(), true, false, false))
    return ProcessSoap(request, response);
  if (request.IsMethod("SUBSCRIBE") || request.IsMethod("UNSUBSCRIBE"))
    return ProcessEvent(request, response);
  if (request.IsMethod("GET") || request.IsMethod("HEAD")) {
    if (vxm::EqualsNoCase(request.Path(), m_options.description_path))
      return ProcessGetDescription(request, response);
    if (ProcessStatic(request, response))
      return KIT_SUCCESS;
  }
  return ProcessHttpRequest(request, response);
}

int CDeviceHost::ProcessGetDescription(const CHttpRequest&, CHttpResponse& response) {
  std::string text;
  if (int result = GetDescription(text); result != KIT_SUCCESS)
    return result;
  response.SetBody(std::move(text));
  response.SetContentType(kXmlType);
  return KIT_SUCCESS;
}

bool CDeviceHost::ProcessStatic(const CHttpRequest& request, CHttpResponse& response) {
  const std::string path = request.Path();
  if (CUpnpService* service = FindServiceByUrl(path, false, false, true)) {
    response.SetBody(service->Description().Text());
    response.SetContentType(kXmlType);
    return true;
  }
  for (const auto& icon : Icons()) {
    if (icon.url == path && !icon.data.empty()) {
      response.SetBody(icon.data);
      response.SetContentType(icon.mime_type);
      return true;
    }
  }
  return false;
}

int CDeviceHost::ProcessHttpRequest(const CHttpRequest& request, CHttpResponse&) {
  return (request.IsMethod("GET") || request.IsMethod("HEAD")) ? KIT_ERROR_NO_SUCH_ITEM : KIT_ERROR_NOT_SUPPORTED;
}

int CDeviceHost::ProcessEvent(const CHttpRequest& request, CHttpResponse& response) {
  const auto& services = Services();
  for (size_t i = 0; i < services.size() && i < m_publishers.size(); ++i) {
    if (services[i]->EventUrl() != request.Path())
      continue;
    return request.IsMethod("SUBSCRIBE") ? m_publishers[i]->HandleSubscribe(request, response)
                                         : m_publishers[i]->HandleUnsubscribe(request, response);
  }
  return KIT_ERROR_NO_SUCH_ITEM;
}

int CDeviceHost::OnAction(CSoapAction& action, const CHttpRequest&) {
  action.SetError(401, "Invalid Action");
  return KIT_SUCCESS;
}

int CDeviceHost::OnUnknownAction(const CSoapAction&, const CHttpRequest&) { return KIT_FAILURE; }

int CDeviceHost::OnVerifyArguments(CSoapAction& action, const CServiceDescription& scpd, const CHttpRequest&) {
  return action.VerifyInArguments(scpd);
}

void CDeviceHost::OnActionFailed(CSoapAction& action) { action.SetError(501, "Action Failed"); }

void CDeviceHost::SetFault(CHttpResponse& response, int status, int code, const std::string& description) {
  response.SetStatus(status);
  response.SetBody(CSoapWriter::Fault(code, description));
  response.SetContentType(kXmlType);
}

int CDeviceHost::ProcessSoap(const CHttpRequest& request, CHttpResponse& response) {
  CUpnpService* service = FindServiceByUrl(request.Path(), true, false, false);
  std::string header_type, header_action;
  if (CSoapParser::ParseSoapActionHeader(request.Header("SOAPACTION"), header_type, header_action) != KIT_SUCCESS) {
    SetFault(response, 500, 401, "Invalid Action");
    return KIT_SUCCESS;
  }
  CSoapRequest call;
  int parsed = CSoapParser::ParseRequest(request.Body(), call);
  if (parsed != KIT_SUCCESS) {
    LOG_PLATINUM(LOG_INFO, "Refused SOAP body from %s: %s", request.RemoteAddress().Ip().c_str(),
                 KitResultText(parsed));
    response.SetStatus(parsed == KIT_ERROR_HTTP_TOO_LARGE ? 413 : 400);
    return KIT_SUCCESS;
  }
  if (!vxm::EqualsNoCase(call.action, header_action) || call.service_type != header_type ||
      !CUpnpType::Accepts(service->Type(), call.service_type)) {
    SetFault(response, 500, 401, "Invalid Action");
    return KIT_SUCCESS;
  }
  const CActionDescription* description = service->Description().FindAction(call.action);
  CSoapAction action(service->Type(), description ? description->name : call.action, description);
  TakeArguments(call, action);
  int result;
  if (!description) {
    // Never handed to a handler, which dispatches by name alone.
    action.SetError(401, "Invalid Action");
    result = OnUnknownAction(action, request);
  } else if (OnVerifyArguments(action, service->Description(), request) != KIT_SUCCESS) {
    if (action.ErrorCode() == 0)
      action.SetError(402, "Invalid Args");
    result = KIT_ERROR_INVALID_PARAMETERS;
  } else {
    result = OnAction(action, request);
  }
  WriteAnswer(action, result, response);
  return KIT_SUCCESS;
}

void CDeviceHost::WriteAnswer(CSoapAction& action, int result, CHttpResponse& response) {
  if (result != KIT_SUCCESS && action.ErrorCode() == 0)
    OnActionFailed(action);
  if (result != KIT_SUCCESS && action.ErrorCode() == 0)  // an override that set none
    action.SetError(501, "Action Failed");
  if (action.ErrorCode() != 0) {
    SetFault(response, result == KIT_SUCCESS ? 200 : 500, action.ErrorCode(), action.ErrorDescription());
    return;
  }
  response.SetBody(CSoapWriter::Response(action));
  response.SetContentType(kXmlType);
}
