#include "kit/HttpExchange.h"

#include <microhttpd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kit/HttpBodyReader.h"
#include "kit/HttpRequestHandler.h"
#include "kit/LogManager.h"
#include "kit/Result.h"

namespace {

constexpr size_t kBlockSize = 64 * 1024;
// A request line never spans more than the connection's memory.
constexpr uintptr_t kLongestLine = 1 << 20;

// Whole-text unsigned decimal; false on anything else.
bool ParseLength(const std::string& text, long long& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool IsDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A header name fit for one log line: control bytes as '?', at most 64 bytes.
std::string LoggableName(const std::string& name) {
  std::string text = name.substr(0, 64);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, size_t keySize,
                         const char* value, size_t valueSize) {
  auto* headers = static_cast<CHttpHeaders*>(cls);
  headers->Add(std::string_view(key, keySize),
               value ? std::string_view(value, valueSize) : std::string_view());
  return MHD_YES;
}

int StatusForResult(int result) {
  if (result == KIT_ERROR_NO_SUCH_ITEM) return MHD_HTTP_NOT_FOUND;
  if (result == KIT_ERROR_PERMISSION_DENIED) return MHD_HTTP_FORBIDDEN;
  if (result == KIT_ERROR_NOT_SUPPORTED) return MHD_HTTP_NOT_IMPLEMENTED;
  return MHD_HTTP_INTERNAL_SERVER_ERROR;
}

// Reads the "Connection" header's tokens: close and keep-alive.
void ReadConnectionHeader(const std::string& value, bool& close, bool& keepAlive) {
  std::string lower;
  for (char c : value) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  close = lower.find("close") != std::string::npos;
  keepAlive = lower.find("keep-alive") != std::string::npos;
}

// A memory body handed to libmicrohttpd, which frees it when the answer is done.
MHD_Response* MemoryResponse(CHttpResponse& response) {
#if MHD_VERSION >= 0x00097302
  auto body = std::make_unique<std::string>(response.TakeMemoryBody());
  MHD_Response* answer = MHD_create_response_from_buffer_with_free_callback_cls(
      body->size(), body->data(), [](void* owned) { delete static_cast<std::string*>(owned); }, body.get());
  if (answer != nullptr)
    body.release();
  else
    response.SetBody(std::move(*body));
  return answer;
#else
  const std::string& body = response.MemoryBody();
  return MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
#endif
}

}  // namespace

CHttpExchange::CHttpExchange(const Server& server, MHD_Connection* connection, const char* method,
                             const char* version)
    : m_server(server), m_connection(connection), m_version(version) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  if (info != nullptr) m_info = static_cast<Connection*>(info->socket_context);
  m_request.SetMethod(method ? method : "");
  m_request.SetVersion(version ? version : "");
  if (m_info != nullptr) {
    m_request.SetTarget(m_info->rawTarget);
    m_request.SetAddresses(m_info->local, m_info->remote);
    m_request.SetConnectionMemo(&m_info->memo);
  }
}

int CHttpExchange::Begin() {
  ReadHeaders();
  long long bodyBytes = 0;
  if (const int refusal = CheckHead(bodyBytes); refusal != 0) return Refuse(refusal);
  if (m_server.guard != nullptr) m_server.guard->HeadersReceived(GuardSlot(), bodyBytes);
  return MHD_YES;
}

int CHttpExchange::Append(const char* data, size_t size) {
  if (m_answered || m_overflow) return MHD_YES;
  if (m_body.size() + size > m_server.maxBodyBytes) {
    // Only a chunked body gets here: read on to its end, then answer 413.
    m_overflow = true;
    std::string().swap(m_body);
    return MHD_YES;
  }
  m_body.append(data, size);
  return MHD_YES;
}

int CHttpExchange::Finish() {
  if (m_answered) return MHD_YES;
  CHttpConnectionGuard::RequestReceived(GuardSlot());
  if (m_overflow) return Refuse(MHD_HTTP_CONTENT_TOO_LARGE);
  m_request.SetBody(std::move(m_body));
  return RunHandler();
}

// 0, or the status refusing the request head. `bodyBytes` gets the announced
// body length, -1 for a chunked one.
int CHttpExchange::CheckHead(long long& bodyBytes) const {
  if (HeaderBytes() > m_server.maxHeaderBytes) return MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE;
  if (TargetHasNul()) return MHD_HTTP_BAD_REQUEST;
  const std::string* declared = nullptr;
  for (const auto& [name, value] : m_request.Headers()) {
    if (!CHttpHeaders::NameEquals(name, "Content-Length")) continue;
    if (declared != nullptr && value != *declared) return MHD_HTTP_BAD_REQUEST;
    declared = &value;
  }
  bodyBytes = 0;
  long long length = 0;
  if (declared != nullptr && IsDigits(*declared) && !ParseLength(*declared, length))
    return MHD_HTTP_CONTENT_TOO_LARGE;  // 19 digits or more
  if (declared != nullptr && ParseLength(*declared, length)) {
    if (static_cast<unsigned long long>(length) > m_server.maxBodyBytes) return MHD_HTTP_CONTENT_TOO_LARGE;
    bodyBytes = length;
  }
  const std::string* coding = m_request.Headers().Get("Transfer-Encoding");
  if (coding != nullptr && coding->find_first_not_of(" \t") != std::string::npos) bodyBytes = -1;
  return 0;
}

// libmicrohttpd ends the target where the version starts: a C text shorter
// than that span holds a NUL.
bool CHttpExchange::TargetHasNul() const {
  if (m_info == nullptr || m_info->targetAt == nullptr || m_version == nullptr ||
      std::strncmp(m_version, "HTTP/", 5) != 0)
    return false;
  const auto start = reinterpret_cast<uintptr_t>(m_info->targetAt);
  const auto version = reinterpret_cast<uintptr_t>(m_version);
  if (version <= start + 1 || version - start > kLongestLine) return false;
  return version - 1 - start > m_info->rawTarget.size();
}

void CHttpExchange::ReadHeaders() {
  MHD_get_connection_values_n(m_connection, MHD_HEADER_KIND, &CollectHeader,
                              &m_request.MutableHeaders());
}

unsigned long long CHttpExchange::HeaderBytes() const {
  unsigned long long bytes = m_request.Method().size() + m_request.Target().size() +
                             m_request.Version().size() + 4;
  for (const auto& [name, value] : m_request.Headers()) bytes += name.size() + value.size() + 4;
  return bytes;
}

int CHttpExchange::Refuse(int status) {
  LOG_NEPTUNE(LOG_FINE, "Refusing request from %s with %d", m_request.RemoteAddress().ToString().c_str(),
              status);
  CHttpResponse response;
  SetErrorPage(response, status);
  response.SetKeepAlive(false);
  return Queue(response);
}

int CHttpExchange::RunHandler() {
  CHttpResponse response;
  const auto started = std::chrono::steady_clock::now();
  int result = m_server.handler->SetupResponse(m_request, response);
  if (std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(200) &&
      m_server.idleTimeoutSeconds > 0) {
    MHD_set_connection_option(m_connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
    MHD_set_connection_option(m_connection, MHD_CONNECTION_OPTION_TIMEOUT,
                              m_server.idleTimeoutSeconds);
  }
  if (result == KIT_ERROR_TERMINATED) return MHD_NO;
  if (result != KIT_SUCCESS) {
    LOG_NEPTUNE(LOG_FINE, "Handler result %d (%s) for %s", result, KitResultText(result),
                m_request.Target().c_str());
    SetErrorPage(response, StatusForResult(result));
  }
  return Queue(response);
}

void CHttpExchange::SetErrorPage(CHttpResponse& response, int status) const {
  const char* reason = MHD_get_reason_phrase_for(static_cast<unsigned>(status));
  std::string text = std::to_string(status) + " " + reason;
  response.SetStatus(status);
  response.SetContentLength(-1);
  response.RemoveHeader("Content-Length");
  response.RemoveHeader("Content-Range");
  response.SetContentType("text/html");
  response.SetBody("<html><head><title>" + text + "</title></head><body><h1>" + text +
                   "</h1></body></html>");
}

void CHttpExchange::SetIdleTimeout(int seconds) {
  if (m_info == nullptr) return;
  MHD_set_connection_option(m_connection, MHD_CONNECTION_OPTION_TIMEOUT, static_cast<unsigned>(seconds));
  m_info->ownIdleTimeout = true;
}

int CHttpExchange::Queue(CHttpResponse& response) {
  m_answered = true;
  CHttpConnectionGuard::RequestReceived(GuardSlot());
  if (response.IdleTimeout() >= 0) SetIdleTimeout(response.IdleTimeout());
  CHttpHeaders& headers = response.Headers();
  long long length = response.ContentLength();
  const std::string* declared = headers.Get("Content-Length");
  if (length == -1 && declared != nullptr && !ParseLength(*declared, length)) length = -1;
  bool close = !response.KeepAlive(), keepAlive = false;
  if (const std::string* connection = headers.Get("Connection")) {
    bool wantsClose = false;
    ReadConnectionHeader(*connection, wantsClose, keepAlive);
    close = close || wantsClose;
  }
  for (const char* name : {"Content-Length", "Transfer-Encoding", "Connection"}) headers.Remove(name);
  if (!m_server.serverHeader.empty()) headers.AddIfAbsent("Server", m_server.serverHeader);

  if (response.BodyKind() == CHttpResponse::EBody::File && !m_request.IsHead())
    WatchFileBody(response, length < 0 ? response.FileLength() : std::min(length, response.FileLength()));
  bool unknownLength = false;
  MHD_Response* answer = MakeMhdResponse(response, length, unknownLength);
  if (answer == nullptr) return MHD_NO;
  int flags = MHD_RF_NONE;
  if (unknownLength) flags |= MHD_RF_HTTP_1_0_COMPATIBLE_STRICT;
  if (keepAlive && !close) flags |= MHD_RF_SEND_KEEP_ALIVE_HEADER;
  MHD_set_response_options(answer, static_cast<MHD_ResponseFlags>(flags), MHD_RO_END);
  // libmicrohttpd refuses empty values; a lone space reads as empty to any parser.
  for (const auto& [name, value] : headers) {
    if (MHD_add_response_header(answer, name.c_str(), value.empty() ? " " : value.c_str()) == MHD_NO)
      LOG_NEPTUNE(LOG_WARNING, "Dropped a response header refused by the HTTP library: %s",
                  LoggableName(name).c_str());
  }
  if (close) MHD_add_response_header(answer, MHD_HTTP_HEADER_CONNECTION, "close");
  MHD_Result queued =
      MHD_queue_response(m_connection, static_cast<unsigned>(response.Status()), answer);
  if (m_info != nullptr) m_info->answered = true;
  MHD_destroy_response(answer);
  return queued;
}

void CHttpExchange::WatchFileBody(CHttpResponse& response, long long length) {
  m_onSent = response.TakeOnSent();
  CHttpResponse::SentCallback progress = response.TakeOnProgress();
  if (!m_onSent && !progress) return;
  m_sentLength = length;
  // Nothing was sent on a connection before its first answer (but a "100 Continue").
  const bool first = m_info != nullptr && !m_info->answered && m_request.Headers().Get("Expect") == nullptr;
  m_ackedBefore = first ? 0 : AckedBytes();
  // The status line and what libmicrohttpd adds (Content-Length, Connection, Date).
  m_headBytes = 96;
  for (const auto& [name, value] : response.Headers())
    m_headBytes += static_cast<long long>(name.size() + value.size()) + 4;
  if (progress && m_ackedBefore >= 0 && m_server.guard != nullptr && GuardSlot() != nullptr) {
    m_server.guard->WatchSend(GuardSlot(), std::move(progress), m_ackedBefore + m_headBytes, length);
    m_watched = true;
  }
}

long long CHttpExchange::AckedBytes() const {
  return m_info != nullptr ? CHttpConnectionGuard::AckedBytes(m_info->socket) : -1;
}

void CHttpExchange::Completed(bool complete) {
  if (m_watched) m_server.guard->EndWatch(GuardSlot());
  m_watched = false;
  if (!m_onSent) return;
  long long sent = complete ? m_sentLength : 0;
  const long long acked = complete ? -1 : AckedBytes();
  if (acked >= 0 && m_ackedBefore >= 0)
    sent = std::clamp(acked - m_ackedBefore - m_headBytes, 0LL, m_sentLength);
  m_onSent(sent);
  m_onSent = nullptr;
}

MHD_Response* CHttpExchange::MakeMhdResponse(CHttpResponse& response, long long length,
                                             bool& unknownLength) {
  using EBody = CHttpResponse::EBody;
  const EBody kind = response.BodyKind();
  if (length == -1) {
    if (kind == EBody::Memory) length = static_cast<long long>(response.MemoryBody().size());
    if (kind == EBody::File) length = response.FileLength();
    if (kind == EBody::None) length = 0;
  }
  unknownLength = length < 0;
  if (unknownLength) length = -1;
  if (kind == EBody::None && length == 0)
    return MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  if (kind == EBody::Memory && length == static_cast<long long>(response.MemoryBody().size()))
    return MemoryResponse(response);
  if (kind == EBody::File && !unknownLength && length <= response.FileLength()) {
    // libmicrohttpd closes the file when the answer is done.
    const int fd = response.TakeFileDescriptor();
    if (fd < 0) return nullptr;
    MHD_Response* answer = MHD_create_response_from_fd_at_offset64(
        static_cast<uint64_t>(length), fd, static_cast<uint64_t>(response.FileOffset()));
    if (answer == nullptr) ::close(fd);
    return answer;
  }
  int socket = m_info != nullptr ? m_info->socket : -1;
  const unsigned idle = response.IdleTimeout() >= 0 ? static_cast<unsigned>(response.IdleTimeout())
                                                    : m_server.idleTimeoutSeconds;
  auto* reader = new CHttpBodyReader(*m_server.registry, m_connection, socket, idle, response, length);
  MHD_Response* answer = MHD_create_response_from_callback(
      unknownLength ? MHD_SIZE_UNKNOWN : static_cast<uint64_t>(length), kBlockSize,
      &CHttpBodyReader::Read, reader, &CHttpBodyReader::Free);
  if (answer == nullptr) delete reader;
  return answer;
}
