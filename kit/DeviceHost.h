#pragma once
// Publishes one root device on a set of local addresses: an HTTP server per
// address (one port), SSDP, GENA publishers for its services, and the dispatch
// of every request: POST to SOAP, SUBSCRIBE/UNSUBSCRIBE to eventing, GET/HEAD of
// the description, service descriptions and icons, anything else to
// ProcessHttpRequest. Date, EXT and Server headers are added after every handler.
// A subclass sets the identity fields, overrides SetupServices/SetupIcons and
// OnAction (and the SOAP hooks beside it), and may replace the description per
// client. Started once; a subclass calls Stop in its own destructor (the
// servers call its overrides).
#include <pugixml.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/EventPublisher.h"
#include "kit/HttpRequestHandler.h"
#include "kit/HttpServer.h"
#include "kit/NetworkInterfaces.h"
#include "kit/Result.h"
#include "kit/SoapAction.h"
#include "kit/SsdpServer.h"
#include "kit/UpnpDevice.h"

class CDeviceHost : public CUpnpDevice, public CHttpRequestHandler {
public:
  struct Options {
    std::vector<std::string> addresses;  // local addresses; empty: every usable one
    uint16_t port = 0;                   // 0: a free port (the same on every address)
    std::string description_path = "/DeviceDescription.xml";
    std::string server_header = "Linux, UPnP/1.0, VexmiraKit/1.0";
    int max_age = 1800;
    CSsdpServer::Options ssdp;
    CEventPublisher::Options gena;
    CHttpServer::Options http;  // address and serverHeader are set per address
  };

  explicit CDeviceHost(Options options);
  ~CDeviceHost() override;

  // SetupServices, SetupIcons, then HTTP, eventing and SSDP. KIT_SUCCESS or the first failure.
  int Start();
  // byebye, then the servers and publishers stop. Safe to call twice.
  void Stop();
  bool IsStarted() const { return m_started; }

  // A service with its SCPD; its URLs become "/<uuid>/<name>/{scpd,control,event}.xml".
  int AddHostedService(std::unique_ptr<CUpnpService> service, const std::string& scpd);
  // An icon served from memory at `url` (a path).
  void AddHostedIcon(std::string mime_type, int width, int height, int depth, std::string url, std::string data);

  uint16_t Port() const { return m_port; }
  const std::vector<CNetworkInterface>& Interfaces() const { return m_interfaces; }
  std::string DescriptionUrl(const std::string& address) const;
  const Options& GetOptions() const { return m_options; }
  // One more announcement task (byebye first) after `delay`, repeating every `repeat`.
  // Any thread, also while the device stops; KIT_ERROR_INVALID_STATE when not started.
  int ResendAdvertisement(std::chrono::milliseconds delay, std::chrono::milliseconds repeat);

  // The whole standard description document (indent 2).
  int GetDescription(std::string& text);
  // Adds the standard <device> element below `root`.
  virtual int WriteDevice(pugi::xml_node root);
  // Serialises with an XML declaration and an indent of 2.
  static std::string SaveDocument(const pugi::xml_document& doc);

  // HTTP entry for every request (CHttpRequestHandler).
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override;

protected:
  virtual int SetupServices() { return KIT_SUCCESS; }
  virtual int SetupIcons() { return KIT_SUCCESS; }
  // The method dispatch; returns the handler's result.
  virtual int Dispatch(const CHttpRequest& request, CHttpResponse& response);
  // GET/HEAD of the description path; default: the standard document.
  virtual int ProcessGetDescription(const CHttpRequest& request, CHttpResponse& response);
  // A checked SOAP call of an action the addressed service describes. Set
  // out-arguments or an error on `action`. An error code is answered as a
  // fault: HTTP 200 when the result is KIT_SUCCESS, else 500; a failure
  // without one gets OnActionFailed's. Default: 401 "Invalid Action".
  virtual int OnAction(CSoapAction& action, const CHttpRequest& request);
  // A call of an action the addressed service does not describe (`action` has
  // no description and every argument as sent). No handler runs: the answer is
  // the fault 401 "Invalid Action", set before this call; the device may look
  // at the call, and its result picks the HTTP status as OnAction's does.
  // Default: KIT_FAILURE (HTTP 500).
  virtual int OnUnknownAction(const CSoapAction& action, const CHttpRequest& request);
  // The argument check before OnAction; a failure is answered with the
  // action's error (402 "Invalid Args" when it set none) and HTTP 500.
  // Default: CSoapAction::VerifyInArguments. Override to check some actions itself.
  virtual int OnVerifyArguments(CSoapAction& action, const CServiceDescription& scpd, const CHttpRequest& request);
  // Sets the error of an action that failed without one. Default: 501 "Action Failed".
  virtual void OnActionFailed(CSoapAction& action);
  // Requests that are not UPnP's: default 404 for GET/HEAD, else a failure (500).
  virtual int ProcessHttpRequest(const CHttpRequest& request, CHttpResponse& response);
  // The Server header of a successful answer.
  virtual std::string ServerHeader(const CHttpRequest& request);

  int ProcessSoap(const CHttpRequest& request, CHttpResponse& response);
  int ProcessEvent(const CHttpRequest& request, CHttpResponse& response);
  bool ProcessStatic(const CHttpRequest& request, CHttpResponse& response);

private:
  int ResolveInterfaces();
  void SetFault(CHttpResponse& response, int status, int code, const std::string& description);
  void WriteAnswer(CSoapAction& action, int result, CHttpResponse& response);

  const Options m_options;
  std::vector<CNetworkInterface> m_interfaces;
  uint16_t m_port = 0;
  std::vector<std::unique_ptr<CHttpServer>> m_servers;
  std::vector<std::unique_ptr<CEventPublisher>> m_publishers;  // one per service, same order
  std::mutex m_ssdpLock;  // m_ssdp, which ResendAdvertisement reads from any thread
  std::unique_ptr<CSsdpServer> m_ssdp;
  bool m_started = false;
};
