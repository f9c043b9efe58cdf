#pragma once
// Feeds one answer's body to libmicrohttpd from the connection's thread: a
// stream (with pauses while it has nothing yet), or a memory or file body whose
// announced length differs from its size. Internal to the HTTP server.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "kit/HttpBodyStream.h"

struct MHD_Connection;
class CHttpResponse;
class CHttpStreamRegistry;

class CHttpBodyReader {
public:
  // Takes the body out of `response`. `total` is the announced length, -1 when
  // the body ends with the stream. `socket` is the connection's, watched for
  // the client leaving while the stream has nothing to send.
  CHttpBodyReader(CHttpStreamRegistry& registry, MHD_Connection* connection, int socket,
                  unsigned idleTimeoutSeconds, CHttpResponse& response, long long total);
  ~CHttpBodyReader();
  CHttpBodyReader(const CHttpBodyReader&) = delete;
  CHttpBodyReader& operator=(const CHttpBodyReader&) = delete;

  // libmicrohttpd's content reader and free callbacks; `self` is the reader.
  static ssize_t Read(void* self, uint64_t pos, char* buffer, size_t max);
  static void Free(void* self);

private:
  ssize_t ReadStream(char* buffer, size_t max);
  ssize_t ReadMemory(uint64_t pos, char* buffer, size_t max) const;
  ssize_t ReadFile(uint64_t pos, char* buffer, size_t max) const;
  bool ClientGone() const;
  void RestartIdleTimer() const;

  CHttpStreamRegistry& m_registry;
  MHD_Connection* m_connection;
  int m_socket;
  unsigned m_idleTimeout;
  long long m_total;
  std::unique_ptr<CHttpBodyStream> m_stream;
  std::string m_memory;
  int m_fd = -1;
  long long m_fileOffset = 0;
  long long m_fileLength = 0;
};
