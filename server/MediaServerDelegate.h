#pragma once
// What a media server asks of its content side: the three ContentDirectory
// browse operations and the HTTP requests that are not UPnP's. Called on the
// HTTP worker threads, several at once. Results are kit result codes; an
// operation that fails may set a UPnP error on the action first.
#include <cstdint>
#include <string>

class CHttpRequest;
class CHttpResponse;
class CSoapAction;

class CMediaServerDelegate {
public:
  virtual ~CMediaServerDelegate() = default;

  virtual int OnBrowseMetadata(CSoapAction& action, const std::string& objectId, const std::string& filter,
                               uint32_t start, uint32_t count, const std::string& sort,
                               const CHttpRequest& request) = 0;
  virtual int OnBrowseDirectChildren(CSoapAction& action, const std::string& objectId, const std::string& filter,
                                     uint32_t start, uint32_t count, const std::string& sort,
                                     const CHttpRequest& request) = 0;
  virtual int OnSearchContainer(CSoapAction& action, const std::string& containerId, const std::string& criteria,
                                const std::string& filter, uint32_t start, uint32_t count, const std::string& sort,
                                const CHttpRequest& request) = 0;
  virtual int ProcessFileRequest(const CHttpRequest& request, CHttpResponse& response) = 0;
};
