#include "kit/HttpResponse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CHttpResponse::CHttpResponse() = default;

CHttpResponse::~CHttpResponse() {
  ClearBody();
}

void CHttpResponse::ClearBody() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_fileOffset = m_fileLength = 0;
  m_memory.clear();
  m_stream.reset();
  m_bodyKind = EBody::None;
}

void CHttpResponse::SetBody(std::string data) {
  ClearBody();
  m_memory = std::move(data);
  m_bodyKind = EBody::Memory;
}

bool CHttpResponse::SetFileBody(const std::string& path, long long offset, long long length) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || offset < 0) {
    ::close(fd);
    return false;
  }
  long long available = offset < info.st_size ? info.st_size - offset : 0;
  ClearBody();
  m_fd = fd;
  m_fileOffset = offset;
  m_fileLength = (length < 0 || length > available) ? available : length;
  m_bodyKind = EBody::File;
  return true;
}

bool CHttpResponse::SetStreamBody(std::unique_ptr<CHttpBodyStream> stream, long long start) {
  ClearBody();
  if (!stream) return false;
  bool sought = start <= 0 || stream->Seek(start);
  m_stream = std::move(stream);
  m_bodyKind = EBody::Stream;
  return sought;
}
