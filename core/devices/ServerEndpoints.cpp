/*
 * Lists the addresses and ports at which the server can be expected and probes one of them with a
 * TCP connection. Endpoints pairs interface addresses with rising ports, and Accepts and BaseUrl
 * each take one of the resulting pairs.
 */
#include "core/devices/ServerEndpoints.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "core/db/DBConfig.h"
#include "kit/NetworkInterfaces.h"

std::vector<CServerEndpoints::SEndpoint> CServerEndpoints::Endpoints(CDBConfig* config, int defaultPort) {
  std::string name;
  int port = defaultPort;
  if (config && config->IsOpen()) config->GetServerNameAndPort(name, port);
  std::vector<std::string> addresses;
  std::vector<SEndpoint> endpoints;
  if (CNetworkInterfaces::GetIPAddresses(addresses) != 0) return endpoints;
  // The order of the address list decides the ports: starting at 8000, two addresses get 8000 and
  // 8001.
  for (const std::string& address : addresses) endpoints.push_back({address, port++});
  return endpoints;
}

bool CServerEndpoints::Accepts(const SEndpoint& endpoint, int timeoutMs) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(endpoint.port));
  // Takes dotted IPv4 text; a host name or an IPv6 address gives false.
  if (inet_pton(AF_INET, endpoint.address.c_str(), &target.sin_addr) != 1) return false;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd wait{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    // A refused connection also makes the socket writable, so SO_ERROR has to tell success from
    // failure.
    connected = poll(&wait, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                error == 0;
  }
  close(fd);
  return connected;
}

std::string CServerEndpoints::BaseUrl(const SEndpoint& endpoint) {
  return "http://" + endpoint.address + ":" + std::to_string(endpoint.port) + "/";
}
