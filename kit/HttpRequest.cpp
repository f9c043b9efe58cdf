#include "kit/HttpRequest.h"

bool CHttpRequest::IsMethod(std::string_view method) const {
  return CHttpHeaders::NameEquals(m_method, method);
}

std::string CHttpRequest::Path() const {
  return m_target.substr(0, m_target.find('?'));
}

std::string CHttpRequest::Query() const {
  size_t mark = m_target.find('?');
  return mark == std::string::npos ? std::string() : m_target.substr(mark + 1);
}
