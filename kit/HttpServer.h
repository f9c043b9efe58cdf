#pragma once
// One HTTP server on one local address and port, over libmicrohttpd with a
// thread per connection: handlers and body streams may block. Stop closes every
// connection, wakes blocked stream reads (CHttpBodyStream::Abort) and returns
// within about a second; a handler still running is waited for. Start, Stop and
// the getters may be called from any thread, not from a handler.
#include <chrono>
#include <memory>
#include <string>

#include "kit/HttpRequestHandler.h"
#include "kit/SocketAddress.h"

class CHttpServer {
public:
  struct Options {
    // Bound address; port 0 takes a free port (see BoundAddress).
    CSocketAddress address{"127.0.0.1", 0};
    // Connections at once, in total and per client address (0: no limit there).
    // Connections over a limit are closed at once. An address at its share,
    // or at half of it when the table is more than three quarters full, gets
    // a new one only when one of its own gives way: one still receiving its
    // request that has sent nothing for `quietTime`, else the answer whose
    // reader stalls longest (at least `stallTime`), else its slowest reader.
    // When every slot is taken, room is made by closing a connection still
    // receiving its request that has sent nothing for `quietTime`, else one
    // whose request arrives slower than `requestBytesPerSecond` (judged after
    // its first second), else, for a newcomer whose address holds under half
    // its share, an answer of the address holding most: the one whose reader
    // stalls longest, else its slowest reader. A reader stalls while it reads
    // nothing (for at least `stallTime`), or while it took less than
    // `answerBytesPerSecond` over the last `rateWindow` (or since data began
    // to wait for it, at least `stallTime` ago) with data waiting for it all
    // along; a reader's rate counts over that span, and only while data
    // waited for it all along (one that keeps up never gives way), and only
    // with a floor set (0: readers give way only when they stall). An answer
    // whose reader read nothing for `stallLimit` is closed, the table full or
    // not (0: never).
    unsigned maxConnections = 256;
    unsigned maxConnectionsPerClient = 16;
    std::chrono::milliseconds quietTime{3000};
    unsigned long long requestBytesPerSecond = 1024;
    std::chrono::milliseconds stallTime{3000};
    unsigned long long answerBytesPerSecond = 1024;
    std::chrono::milliseconds rateWindow{60000};
    std::chrono::milliseconds stallLimit{std::chrono::hours(1)};
    // Request line plus headers; a larger request gets 431 (or 414 for a long target).
    unsigned maxHeaderBytes = 16 * 1024;
    // Request body; a larger one gets 413 and the connection is closed.
    unsigned long long maxBodyBytes = 1024 * 1024;
    // Time to receive a request's line and headers, counted from the
    // connection's start, or from the first byte of a later request on a
    // kept-alive connection. A slower request's connection is closed.
    std::chrono::milliseconds headerTimeout{10000};
    // Time to receive a body: this floor plus its length at the slowest
    // accepted rate (a chunked body counts as maxBodyBytes).
    std::chrono::milliseconds bodyTimeout{10000};
    unsigned long long bodyBytesPerSecond = 32 * 1024;
    // Seconds without any transfer before a connection is dropped (0: never).
    // Time spent inside a handler or a stream read does not count. An answer
    // may set its own (CHttpResponse::SetIdleTimeout), e.g. for a player that
    // pauses by no longer reading.
    unsigned idleTimeoutSeconds = 60;
    // "Server" header added to answers that have none (empty: none added).
    std::string serverHeader;
  };

  CHttpServer(CHttpRequestHandler& handler, Options options);
  ~CHttpServer();  // stops
  CHttpServer(const CHttpServer&) = delete;
  CHttpServer& operator=(const CHttpServer&) = delete;

  // Binds and starts listening. KIT_SUCCESS, KIT_ERROR_INVALID_PARAMETERS for a
  // bad address, KIT_ERROR_INVALID_STATE when running, KIT_FAILURE when the
  // address cannot be bound.
  int Start();
  // Closes the listener and every connection; returns when all threads ended.
  void Stop();
  bool IsRunning() const;
  // The bound address with its real port once started.
  CSocketAddress BoundAddress() const;

  struct Impl;

private:
  std::unique_ptr<Impl> m_impl;
};
