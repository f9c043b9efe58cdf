#include "kit/HttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "kit/HttpExchange.h"
#include "kit/HttpStreamRegistry.h"
#include "kit/LogManager.h"
#include "kit/Result.h"

namespace {
// libmicrohttpd maps a pool larger than 32 KiB afresh for every connection
// and zeroes it after the first request: dozens of page faults before the
// first answer. A pool of 32 KiB comes from the heap, reused; it holds a head
// of 16 KiB (streamed answers keep their blocks in the response).
size_t ConnectionMemory(unsigned maxHeaderBytes) {
  return std::max<size_t>(32 * 1024, 2 * static_cast<size_t>(maxHeaderBytes));
}

CHttpConnectionGuard::Limits GuardLimits(const CHttpServer::Options& options) {
  CHttpConnectionGuard::Limits limits;
  limits.maxConnections = options.maxConnections;
  limits.headerTimeout = options.headerTimeout;
  limits.bodyTimeout = options.bodyTimeout;
  limits.bodyBytesPerSecond = options.bodyBytesPerSecond;
  limits.maxBodyBytes = options.maxBodyBytes;
  limits.quietTime = options.quietTime;
  limits.maxPerClient = options.maxConnectionsPerClient;
  limits.requestBytesPerSecond = options.requestBytesPerSecond;
  limits.stallTime = options.stallTime;
  limits.stallLimit = options.stallLimit;
  limits.answerBytesPerSecond = options.answerBytesPerSecond;
  limits.rateWindow = options.rateWindow;
  return limits;
}

// libmicrohttpd's own caps leave room above ours: a newcomer must reach the
// guard to make a connection give way (also one of its own address).
unsigned LibraryConnectionLimit(unsigned limit) {
  return limit == 0 ? 0 : limit + std::max(4u, limit / 8);
}

CHttpExchange::Connection* ConnectionState(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info != nullptr ? static_cast<CHttpExchange::Connection*>(info->socket_context) : nullptr;
}
}  // namespace

struct CHttpServer::Impl {
  Impl(CHttpRequestHandler& handler, Options options)
      : options(std::move(options)), guard(GuardLimits(this->options)) {
    server.handler = &handler;
    server.registry = &registry;
    server.guard = &guard;
    server.maxHeaderBytes = this->options.maxHeaderBytes;
    server.maxBodyBytes = this->options.maxBodyBytes;
    server.idleTimeoutSeconds = this->options.idleTimeoutSeconds;
    server.serverHeader = this->options.serverHeader;
  }

  static void OnConnection(void* cls, MHD_Connection* connection, void** context,
                           MHD_ConnectionNotificationCode code);
  static MHD_Result OnAccept(void* cls, const sockaddr* address, socklen_t length);
  static void* OnUri(void*, const char* uri, MHD_Connection* connection);
  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url,
                              const char* method, const char* version, const char* data,
                              size_t* size, void** requestContext);
  static void OnCompleted(void*, MHD_Connection*, void** requestContext,
                          MHD_RequestTerminationCode);
  static void OnLog(void*, const char* format, va_list args);

  Options options;
  CHttpExchange::Server server;
  CHttpStreamRegistry registry;
  CHttpConnectionGuard guard;
  mutable std::mutex lock;
  MHD_Daemon* daemon = nullptr;
  CSocketAddress bound;
};

void CHttpServer::Impl::OnConnection(void* cls, MHD_Connection* connection, void** context,
                                     MHD_ConnectionNotificationCode code) {
  auto* self = static_cast<Impl*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
    self->guard.Remove(*context);
    delete static_cast<CHttpExchange::Connection*>(*context);
    *context = nullptr;
    return;
  }
  auto* state = new CHttpExchange::Connection;
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (info != nullptr) state->socket = info->connect_fd;
  info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info != nullptr) state->remote = CSocketAddress::FromSockaddr(info->client_addr);
  sockaddr_storage local{};
  socklen_t size = sizeof(local);
  if (state->socket >= 0 &&
      ::getsockname(state->socket, reinterpret_cast<sockaddr*>(&local), &size) == 0)
    state->local = CSocketAddress::FromSockaddr(reinterpret_cast<sockaddr*>(&local));
  *context = state;
  state->guardSlot = self->guard.Add(state, state->socket, state->remote.Ip());
}

MHD_Result CHttpServer::Impl::OnAccept(void* cls, const sockaddr* address, socklen_t) {
  auto* self = static_cast<Impl*>(cls);
  return self->guard.Admit(CSocketAddress::FromSockaddr(address).Ip()) ? MHD_YES : MHD_NO;
}

void* CHttpServer::Impl::OnUri(void*, const char* uri, MHD_Connection* connection) {
  CHttpExchange::Connection* state = ConnectionState(connection);
  if (state != nullptr) {
    state->rawTarget = uri ? uri : "";
    state->targetAt = uri;
  }
  return nullptr;
}

MHD_Result CHttpServer::Impl::OnRequest(void* cls, MHD_Connection* connection, const char*,
                                        const char* method, const char* version,
                                        const char* data, size_t* size, void** requestContext) {
  auto* self = static_cast<Impl*>(cls);
  auto* exchange = static_cast<CHttpExchange*>(*requestContext);
  if (exchange == nullptr) {
    exchange = new CHttpExchange(self->server, connection, method, version);
    *requestContext = exchange;
    return static_cast<MHD_Result>(exchange->Begin());
  }
  if (*size > 0) {
    int result = exchange->Append(data, *size);
    *size = 0;
    return static_cast<MHD_Result>(result);
  }
  return static_cast<MHD_Result>(exchange->Finish());
}

void CHttpServer::Impl::OnCompleted(void* cls, MHD_Connection* connection, void** requestContext,
                                    MHD_RequestTerminationCode code) {
  auto* self = static_cast<Impl*>(cls);
  auto* exchange = static_cast<CHttpExchange*>(*requestContext);
  if (exchange != nullptr) exchange->Completed(code == MHD_REQUEST_TERMINATED_COMPLETED_OK);
  delete exchange;
  *requestContext = nullptr;
  CHttpExchange::Connection* state = ConnectionState(connection);
  if (state == nullptr) return;
  CHttpConnectionGuard::AnswerDone(state->guardSlot);
  // Only a connection that stays open needs the server's idle time-out back.
  if (state->ownIdleTimeout && code == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, self->options.idleTimeoutSeconds);
    state->ownIdleTimeout = false;
  }
}

void CHttpServer::Impl::OnLog(void*, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof(text), format, args);
  LOG_NEPTUNE(LOG_FINE, "libmicrohttpd: %s", text);
}

CHttpServer::CHttpServer(CHttpRequestHandler& handler, Options options)
    : m_impl(std::make_unique<Impl>(handler, std::move(options))) {}

CHttpServer::~CHttpServer() {
  Stop();
}

int CHttpServer::Start() {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  if (m_impl->daemon != nullptr) return KIT_ERROR_INVALID_STATE;
  const Options& options = m_impl->options;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.address.Port());
  if (inet_pton(AF_INET, options.address.Ip().c_str(), &address.sin_addr) != 1)
    return KIT_ERROR_INVALID_PARAMETERS;
  m_impl->registry.Reset();
  unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL |
                   MHD_USE_ITC | MHD_USE_ERROR_LOG;
  MHD_Daemon* daemon = MHD_start_daemon(
      flags, 0, &Impl::OnAccept, m_impl.get(), &Impl::OnRequest, m_impl.get(),
      MHD_OPTION_EXTERNAL_LOGGER, &Impl::OnLog, nullptr,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
      MHD_OPTION_CONNECTION_LIMIT, LibraryConnectionLimit(options.maxConnections),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, LibraryConnectionLimit(options.maxConnectionsPerClient),
      MHD_OPTION_CONNECTION_TIMEOUT, options.idleTimeoutSeconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, ConnectionMemory(options.maxHeaderBytes),
      MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, m_impl.get(),
      MHD_OPTION_URI_LOG_CALLBACK, &Impl::OnUri, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, m_impl.get(),
      MHD_OPTION_END);
  if (daemon == nullptr) {
    LOG_NEPTUNE(LOG_SEVERE, "HTTP server failed to start on %s", options.address.ToString().c_str());
    return KIT_FAILURE;
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
  m_impl->bound = CSocketAddress(options.address.Ip(), info ? info->port : options.address.Port());
  m_impl->daemon = daemon;
  LOG_NEPTUNE(LOG_FINE, "HTTP server listening on %s", m_impl->bound.ToString().c_str());
  return KIT_SUCCESS;
}

void CHttpServer::Stop() {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  if (m_impl->daemon == nullptr) return;
  m_impl->registry.StopAll();
  MHD_stop_daemon(m_impl->daemon);
  m_impl->daemon = nullptr;
  m_impl->guard.Stop();
  m_impl->guard.Wait();
  LOG_NEPTUNE(LOG_FINE, "HTTP server stopped on %s", m_impl->bound.ToString().c_str());
}

bool CHttpServer::IsRunning() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->daemon != nullptr;
}

CSocketAddress CHttpServer::BoundAddress() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->bound;
}
