#include "kit/HttpBodyReader.h"

#include <microhttpd.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "kit/HttpResponse.h"
#include "kit/HttpStreamRegistry.h"

namespace {
using Clock = std::chrono::steady_clock;
// A read that blocked this long restarts the connection's idle timer, so that
// time spent waiting for the source never counts as the client being idle.
constexpr auto kLongRead = std::chrono::milliseconds(200);
constexpr auto kFirstPause = std::chrono::milliseconds(1);
constexpr auto kLongestPause = std::chrono::milliseconds(20);
}  // namespace

CHttpBodyReader::CHttpBodyReader(CHttpStreamRegistry& registry, MHD_Connection* connection,
                                 int socket, unsigned idleTimeoutSeconds, CHttpResponse& response,
                                 long long total)
    : m_registry(registry),
      m_connection(connection),
      m_socket(socket),
      m_idleTimeout(idleTimeoutSeconds),
      m_total(total) {
  switch (response.BodyKind()) {
    case CHttpResponse::EBody::Stream:
      m_stream = response.TakeStream();
      if (m_stream) m_registry.Add(m_stream.get());
      break;
    case CHttpResponse::EBody::Memory:
      m_memory = response.MemoryBody();
      break;
    case CHttpResponse::EBody::File:
      m_fd = ::dup(response.FileDescriptor());
      m_fileOffset = response.FileOffset();
      m_fileLength = response.FileLength();
      break;
    case CHttpResponse::EBody::None:
      break;
  }
  response.ClearBody();
}

CHttpBodyReader::~CHttpBodyReader() {
  if (m_stream) m_registry.Remove(m_stream.get());
  m_stream.reset();
  if (m_fd >= 0) ::close(m_fd);
}

ssize_t CHttpBodyReader::Read(void* self, uint64_t pos, char* buffer, size_t max) {
  auto* reader = static_cast<CHttpBodyReader*>(self);
  if (reader->m_total >= 0) {
    if (pos >= static_cast<uint64_t>(reader->m_total)) return MHD_CONTENT_READER_END_WITH_ERROR;
    max = static_cast<size_t>(std::min<uint64_t>(max, reader->m_total - pos));
  }
  if (reader->m_stream) return reader->ReadStream(buffer, max);
  if (reader->m_fd >= 0) return reader->ReadFile(pos, buffer, max);
  return reader->ReadMemory(pos, buffer, max);
}

void CHttpBodyReader::Free(void* self) {
  delete static_cast<CHttpBodyReader*>(self);
}

ssize_t CHttpBodyReader::ReadStream(char* buffer, size_t max) {
  auto pause = kFirstPause;
  const auto started = Clock::now();
  while (!m_registry.IsStopping()) {
    long long count = m_stream->Read(buffer, max);
    if (count > 0) {
      if (Clock::now() - started >= kLongRead) RestartIdleTimer();
      return static_cast<ssize_t>(std::min<long long>(count, static_cast<long long>(max)));
    }
    if (count == CHttpBodyStream::kEnd)
      return m_total < 0 ? MHD_CONTENT_READER_END_OF_STREAM : MHD_CONTENT_READER_END_WITH_ERROR;
    if (count < 0 || ClientGone()) break;
    if (!m_registry.Wait(pause)) break;
    pause = std::min(pause * 2, kLongestPause);
  }
  return MHD_CONTENT_READER_END_WITH_ERROR;
}

ssize_t CHttpBodyReader::ReadMemory(uint64_t pos, char* buffer, size_t max) const {
  if (pos >= m_memory.size()) return MHD_CONTENT_READER_END_WITH_ERROR;
  size_t count = std::min<size_t>(max, m_memory.size() - pos);
  std::memcpy(buffer, m_memory.data() + pos, count);
  return static_cast<ssize_t>(count);
}

ssize_t CHttpBodyReader::ReadFile(uint64_t pos, char* buffer, size_t max) const {
  if (pos >= static_cast<uint64_t>(m_fileLength)) return MHD_CONTENT_READER_END_WITH_ERROR;
  size_t count = static_cast<size_t>(std::min<uint64_t>(max, m_fileLength - pos));
  ssize_t got = ::pread(m_fd, buffer, count, static_cast<off_t>(m_fileOffset + pos));
  return got > 0 ? got : MHD_CONTENT_READER_END_WITH_ERROR;
}

bool CHttpBodyReader::ClientGone() const {
  if (m_socket < 0) return false;
  pollfd watch{m_socket, POLLRDHUP, 0};
  if (::poll(&watch, 1, 0) <= 0) return false;
  return (watch.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void CHttpBodyReader::RestartIdleTimer() const {
  if (m_idleTimeout == 0 || m_connection == nullptr) return;
  // Setting the time-out from 0 restarts libmicrohttpd's timer.
  MHD_set_connection_option(m_connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
  MHD_set_connection_option(m_connection, MHD_CONNECTION_OPTION_TIMEOUT, m_idleTimeout);
}
