#pragma once
// The answer a handler builds: status, headers and one body (memory, a file
// range sent with sendfile, or a stream). The server prepares it as 200 with
// an empty body. Reason phrases are the standard ones for the status.
//
// Length and framing, decided when the answer is sent:
// - the announced length is SetContentLength's value, else a "Content-Length"
//   header's value, else the size of a memory or file body; a stream body has
//   no length unless one is announced; kUnknownLength announces none whatever
//   the body (a HEAD answer whose GET would stream tells so without a body);
// - with a length, exactly that many bytes are sent: a longer body is cut (a
//   file body still goes out with sendfile), a shorter one ends the
//   connection after its last byte;
// - without a length the body ends by closing the connection (never chunked);
// - HEAD answers carry the same headers and no body.
// "Content-Length", "Transfer-Encoding" and "Connection" headers are consumed:
// "Connection: close" is SetKeepAlive(false), "Connection: keep-alive" is sent
// as given while the connection stays open.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "kit/HttpBodyStream.h"
#include "kit/HttpHeaders.h"

class CHttpResponse {
public:
  enum class EBody { None, Memory, File, Stream };

  CHttpResponse();
  ~CHttpResponse();
  CHttpResponse(const CHttpResponse&) = delete;
  CHttpResponse& operator=(const CHttpResponse&) = delete;

  void SetStatus(int status) { m_status = status; }
  int Status() const { return m_status; }

  CHttpHeaders& Headers() { return m_headers; }
  const CHttpHeaders& Headers() const { return m_headers; }
  void SetHeader(std::string_view name, std::string_view value) { m_headers.Set(name, value); }
  bool AddHeaderIfAbsent(std::string_view name, std::string_view value) {
    return m_headers.AddIfAbsent(name, value);
  }
  int RemoveHeader(std::string_view name) { return m_headers.Remove(name); }
  void SetContentType(std::string_view type) { m_headers.Set("Content-Type", type); }

  // Replaces the body with `data`.
  void SetBody(std::string data);
  // Replaces the body with `length` bytes of the file from `offset` (-1: to its
  // end, as the file is now). False when the file cannot be opened; the body is
  // then unchanged.
  bool SetFileBody(const std::string& path, long long offset = 0, long long length = -1);
  // Replaces the body with `stream`, moved to `start` first when `start` > 0.
  // False when that seek failed; the stream is kept and read from where it stands.
  bool SetStreamBody(std::unique_ptr<CHttpBodyStream> stream, long long start = 0);
  // Drops any body.
  void ClearBody();

  static constexpr long long kUnknownLength = -2;

  // The announced length (see above); -1 removes it.
  void SetContentLength(long long length) { m_contentLength = length; }
  long long ContentLength() const { return m_contentLength; }
  // Seconds without any transfer before the connection is dropped while this
  // answer is sent (0: never); -1 keeps the server's idle time-out.
  void SetIdleTimeout(int seconds) { m_idleTimeout = seconds; }
  int IdleTimeout() const { return m_idleTimeout; }
  // False asks to close the connection after this answer.
  void SetKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }
  bool KeepAlive() const { return m_keepAlive; }

  EBody BodyKind() const { return m_bodyKind; }
  const std::string& MemoryBody() const { return m_memory; }
  // Hands a memory body over to the caller; the response keeps an empty one.
  std::string TakeMemoryBody() { return std::exchange(m_memory, std::string()); }
  // The open file of a file body (-1 otherwise), its offset and length.
  int FileDescriptor() const { return m_fd; }
  // Hands the open file over to the caller, who closes it; offset and length stay.
  int TakeFileDescriptor() { return std::exchange(m_fd, -1); }
  long long FileOffset() const { return m_fileOffset; }
  long long FileLength() const { return m_fileLength; }
  // Hands the stream over (the server takes it when sending).
  std::unique_ptr<CHttpBodyStream> TakeStream() { return std::move(m_stream); }

  // Told once, on the connection's thread, when a file body's answer ends:
  // the body bytes the client took, all of them after a complete send, else
  // those its side acknowledged (to within the size of the answer's head).
  using SentCallback = std::function<void(long long bodyBytes)>;
  void SetOnSent(SentCallback callback) { m_onSent = std::move(callback); }
  SentCallback TakeOnSent() { return std::move(m_onSent); }
  // Told about once a second, on the server's watch thread, while a file body
  // is sent: the body bytes the client acknowledged so far, when they grew.
  // Never once the end report (SetOnSent) is due.
  void SetOnProgress(SentCallback callback) { m_onProgress = std::move(callback); }
  SentCallback TakeOnProgress() { return std::move(m_onProgress); }

private:
  int m_status = 200;
  CHttpHeaders m_headers;
  EBody m_bodyKind = EBody::None;
  std::string m_memory;
  int m_fd = -1;
  long long m_fileOffset = 0;
  long long m_fileLength = 0;
  std::unique_ptr<CHttpBodyStream> m_stream;
  SentCallback m_onSent;
  SentCallback m_onProgress;
  long long m_contentLength = -1;
  bool m_keepAlive = true;
  int m_idleTimeout = -1;
};
