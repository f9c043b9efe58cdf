#pragma once
// What the run command shows beside a console server: the addresses it
// answers on once they take connections, and the library's disk folders with
// their file counts as the walks fill them. It only reads (the databases,
// the interface list); the server's own log is untouched.
#include <cstdint>
#include <string>
#include <vector>

#include "core/devices/ServerEndpoints.h"

class CDB;

class CRunStatus {
public:
  // One address and port of a device, assigned as the server assigns them:
  // the configured port for the first address, one more for each further.
  using SEndpoint = CServerEndpoints::SEndpoint;
  // A top-level disk folder of the library and the files below it.
  struct SFolderCount {
    int64_t id = 0;
    std::string place;  // "<media root>/<folder title>"
    std::string path;
    int64_t files = 0;
  };

  // Empty when the machine has no usable address (the server then runs without a device).
  static std::vector<SEndpoint> Endpoints();
  // True when a TCP connection to the endpoint is taken within `timeoutMs`.
  static bool Accepts(const SEndpoint& endpoint, int timeoutMs);
  // The top-level disk folders in ID order with their file counts.
  static std::vector<SFolderCount> FolderCounts(CDB& db);
  // The lines telling where the server answers, ending with the stop hint.
  static std::vector<std::string> ReadyLines(const std::vector<SEndpoint>& endpoints);
};
