// Resource URLs and the reverse rule from a requested path to an object id.
#include "common/StringUtils.h"
#include "kit/HttpRequest.h"
#include "kit/UrlText.h"
#include "server/DBMediaServerDelegate.h"
#include "server/MediaObjectText.h"

std::string CDBMediaServerDelegate::BaseURL(const CHttpRequest& request) const {
  return BaseURL(CMediaObjectText::HostPort(request));
}

// The root is escaped while the URL is built, so m_urlRoot itself stays plain text;
// GetResourcePath therefore has to know both forms.
std::string CDBMediaServerDelegate::BaseURL(const std::string& hostPort) const {
  std::string url = "http://" + hostPort;
  CUrlText::AppendEncoded(url, m_urlRoot, CUrlText::kPathEscapes);
  return url;
}

std::string CDBMediaServerDelegate::BuildResourceURL(const std::string& base, const std::string& objectId) const {
  std::string url;
  url.reserve(base.size() + objectId.size() + 24);  // room for an extension
  url = base;
  if (url.empty() || url.back() != '/')
    url += '/';
  CUrlText::AppendEncoded(url, objectId, CUrlText::kPathEscapes);
  return url;
}

// Matches the root without regard to case, as plain text or escaped. `path` is written only on a
// match and holds the decoded rest.
bool CDBMediaServerDelegate::GetResourcePath(const std::string& urlPath, std::string& path) const {
  const std::string encoded = CUrlText::Encode(m_urlRoot, CUrlText::kPathEscapes);
  size_t skip;
  if (vxm::StartsWithNoCase(urlPath, m_urlRoot))
    skip = m_urlRoot.size();
  else if (vxm::StartsWithNoCase(urlPath, encoded))
    skip = encoded.size();
  else
    return false;
  // The slash after the root goes too: with the root "/ct", the path "/ct/12" skips 4 characters
  // and leaves "12". A root of "/" is that slash already.
  if (m_urlRoot != "/")
    ++skip;
  // When the path is just the root, `skip` is one past the end and substr would throw; the test
  // gives an empty id instead, and the result is still true.
  path = CUrlText::Decode(skip < urlPath.size() ? std::string_view(urlPath).substr(skip) : std::string_view());
  return true;
}
