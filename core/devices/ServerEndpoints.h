#pragma once
// Where the server program answers: one endpoint per usable interface
// address, the configured port for the first and one more for each further,
// as the server assigns them; and whether an endpoint takes connections.
// Reads only (the configuration, the interface list). Any thread.
#include <string>
#include <vector>

class CDBConfig;

class CServerEndpoints {
public:
  // The port of the first endpoint when the configuration names none.
  static constexpr int kDefaultPort = 53172;

  struct SEndpoint {
    std::string address;
    int port = 0;
  };

  // `config` may be null (then `defaultPort`); empty when the machine has no usable address.
  static std::vector<SEndpoint> Endpoints(CDBConfig* config, int defaultPort);
  // True when a TCP connection to the endpoint is taken within `timeoutMs`.
  static bool Accepts(const SEndpoint& endpoint, int timeoutMs);
  // "http://address:port/".
  static std::string BaseUrl(const SEndpoint& endpoint);
};
