#include "kit/HttpClient.h"

#include "kit/CurlApi.h"
#include "kit/LogManager.h"
#include "kit/Result.h"

namespace {

struct Transfer {
  const CHttpClient::BodySink* sink = nullptr;
  CHttpClient::Response* response = nullptr;
  unsigned long long cap = 0;
  unsigned long long received = 0;
  bool overCap = false;
  bool sinkStopped = false;
  const std::atomic<bool>* abort = nullptr;
};

size_t OnBody(char* data, size_t size, size_t count, void* cls) {
  auto* transfer = static_cast<Transfer*>(cls);
  size_t bytes = size * count;
  transfer->received += bytes;
  if (transfer->received > transfer->cap) {
    transfer->overCap = true;
    return 0;
  }
  if (transfer->sink != nullptr) {
    if (!(*transfer->sink)(data, bytes)) {
      transfer->sinkStopped = true;
      return 0;
    }
  } else {
    transfer->response->body.append(data, bytes);
  }
  return bytes;
}

// Header lines of every answer arrive here; a status line starts a new set
// (interim 1xx answers and redirects).
size_t OnHeader(char* data, size_t size, size_t count, void* cls) {
  auto* transfer = static_cast<Transfer*>(cls);
  size_t bytes = size * count;
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    transfer->response->headers.Clear();
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    transfer->response->headers.Add(line.substr(0, colon), value);
  }
  return bytes;
}

int OnProgress(void* cls, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(cls);
  return transfer->abort->load() ? 1 : 0;
}

int ResultForCurl(CURLcode code, const Transfer& transfer) {
  if (code == CURLE_OK) return KIT_SUCCESS;
  if (transfer.overCap || code == CURLE_FILESIZE_EXCEEDED) return KIT_ERROR_HTTP_TOO_LARGE;
  if (transfer.sinkStopped || code == CURLE_ABORTED_BY_CALLBACK) return KIT_ERROR_TERMINATED;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return KIT_ERROR_TIMEOUT;
    case CURLE_COULDNT_CONNECT: return KIT_ERROR_CONNECTION_REFUSED;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return KIT_ERROR_INVALID_PARAMETERS;
    default: return KIT_FAILURE;
  }
}

bool HeadersAreSafe(const CHttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    if (CHttpHeaders::HasLineBreak(name) || CHttpHeaders::HasLineBreak(value))
      return false;
  }
  return true;
}

curl_slist* MakeHeaderList(const SCurlApi& api, const CHttpHeaders& headers) {
  curl_slist* list = nullptr;
  // No "Expect: 100-continue" round trip for bodies.
  if (!headers.Has("Expect")) list = api.slist_append(list, "Expect:");
  for (const auto& [name, value] : headers) {
    // "Name;" is curl's way to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = api.slist_append(list, line.c_str());
  }
  return list;
}

void SetMethodAndBody(const SCurlApi& api, CURL* curl, const CHttpClient::Request& request) {
  const std::string& method = request.method;
  if (method == "HEAD") {
    api.easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return;
  }
  if (!request.body.empty() || method == "POST") {
    api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    api.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  }
  if (method != "GET" && method != "POST")
    api.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  else if (method == "GET" && !request.body.empty())
    api.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
}

void SetOptions(const SCurlApi& api, CURL* curl, const CHttpClient::Request& request, Transfer& transfer) {
  api.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api.easy_setopt(curl, CURLOPT_PROXY, "");  // never through a proxy from the environment
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  api.easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  api.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
  api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  api.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  api.easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  api.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  api.easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  api.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  if (!request.localAddress.empty()) {
    std::string local = "host!" + request.localAddress;
    api.easy_setopt(curl, CURLOPT_INTERFACE, local.c_str());  // curl copies the text
  }
  SetMethodAndBody(api, curl, request);
}

void ReadConnectionInfo(const SCurlApi& api, CURL* curl, CHttpClient::Response& response) {
  long status = 0;
  api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  char* ip = nullptr;
  long port = 0;
  api.easy_getinfo(curl, CURLINFO_LOCAL_IP, &ip);
  api.easy_getinfo(curl, CURLINFO_LOCAL_PORT, &port);
  if (ip != nullptr) response.localAddress = CSocketAddress(ip, static_cast<uint16_t>(port));
}

}  // namespace

CHttpClient::CHttpClient() = default;

CHttpClient::~CHttpClient() { CloseConnection(); }

// A handle exists only once libcurl is loaded.
void CHttpClient::CloseConnection() {
  if (m_curl != nullptr) CurlApi()->easy_cleanup(static_cast<CURL*>(m_curl));
  m_curl = nullptr;
}

int CHttpClient::Send(const Request& request, Response& response) {
  return Send(request, response, BodySink());
}

int CHttpClient::Send(const Request& request, Response& response, const BodySink& sink) {
  response = Response();
  const SCurlApi* api = CurlApi();
  if (api == nullptr) return KIT_FAILURE;
  if (m_curl == nullptr) m_curl = api->easy_init();
  if (m_curl == nullptr) return KIT_FAILURE;
  if (!HeadersAreSafe(request.headers)) {
    LOG_NEPTUNE(LOG_WARNING, "HTTP %s %s not sent: a header holds a line break", request.method.c_str(),
                request.url.c_str());
    return KIT_ERROR_INVALID_PARAMETERS;
  }
  CURL* curl = static_cast<CURL*>(m_curl);
  api->easy_reset(curl);
  Transfer transfer;
  transfer.sink = sink ? &sink : nullptr;
  transfer.response = &response;
  transfer.cap = request.maxBodyBytes;
  transfer.abort = &m_abort;
  SetOptions(*api, curl, request, transfer);
  curl_slist* headers = MakeHeaderList(*api, request.headers);
  api->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  CURLcode code = m_abort.load() ? CURLE_ABORTED_BY_CALLBACK : api->easy_perform(curl);
  api->slist_free_all(headers);
  ReadConnectionInfo(*api, curl, response);
  int result = ResultForCurl(code, transfer);
  if (result != KIT_SUCCESS)
    LOG_NEPTUNE(LOG_FINE, "HTTP %s %s failed: %s (%s)", request.method.c_str(), request.url.c_str(),
                api->easy_strerror(code), KitResultText(result));
  return result;
}
