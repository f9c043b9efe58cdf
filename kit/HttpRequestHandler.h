#pragma once
// What an HTTP server calls for every request.
#include "kit/HttpRequest.h"
#include "kit/HttpResponse.h"

class CHttpRequestHandler {
public:
  virtual ~CHttpRequestHandler() = default;
  // Called on the connection's own thread, several requests at once; may block.
  // `response` comes prepared as 200 with no body. Returns KIT_SUCCESS to send
  // `response` as set, or a kit failure: KIT_ERROR_NO_SUCH_ITEM gives a 404
  // page, KIT_ERROR_PERMISSION_DENIED 403, KIT_ERROR_NOT_SUPPORTED (a method
  // not handled) 501, KIT_ERROR_TERMINATED closes the
  // connection without an answer, any other failure 500. Error pages keep the
  // headers the handler set and replace status and body.
  virtual int SetupResponse(const CHttpRequest& request, CHttpResponse& response) = 0;
};
