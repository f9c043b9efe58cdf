#pragma once
// The kit's result codes: 0 success, negative failures. HTTP handlers return
// them and the HTTP server turns the failures into its error answers.

constexpr int KIT_SUCCESS = 0;
constexpr int KIT_FAILURE = -1;
constexpr int KIT_ERROR_INVALID_PARAMETERS = -20000;
constexpr int KIT_ERROR_PERMISSION_DENIED = -20001;
constexpr int KIT_ERROR_OUT_OF_MEMORY = -20002;
constexpr int KIT_ERROR_NO_SUCH_ITEM = -20005;
constexpr int KIT_ERROR_OVERFLOW = -20007;
constexpr int KIT_ERROR_INTERNAL = -20008;
constexpr int KIT_ERROR_INVALID_STATE = -20009;
constexpr int KIT_ERROR_INVALID_FORMAT = -20010;
constexpr int KIT_ERROR_INVALID_SYNTAX = -20011;
constexpr int KIT_ERROR_NOT_SUPPORTED = -20013;
constexpr int KIT_ERROR_TIMEOUT = -20014;
constexpr int KIT_ERROR_TERMINATED = -20016;
constexpr int KIT_ERROR_EOS = -20017;
constexpr int KIT_ERROR_CONNECTION_REFUSED = -20403;
constexpr int KIT_ERROR_HTTP_TOO_LARGE = -20404;

// A short name for a result ("KIT_ERROR_NO_SUCH_ITEM"), "UNKNOWN" for others.
inline const char* KitResultText(int result) {
  switch (result) {
    case KIT_SUCCESS: return "SUCCESS";
    case KIT_FAILURE: return "FAILURE";
    case KIT_ERROR_INVALID_PARAMETERS: return "KIT_ERROR_INVALID_PARAMETERS";
    case KIT_ERROR_PERMISSION_DENIED: return "KIT_ERROR_PERMISSION_DENIED";
    case KIT_ERROR_OUT_OF_MEMORY: return "KIT_ERROR_OUT_OF_MEMORY";
    case KIT_ERROR_NO_SUCH_ITEM: return "KIT_ERROR_NO_SUCH_ITEM";
    case KIT_ERROR_OVERFLOW: return "KIT_ERROR_OVERFLOW";
    case KIT_ERROR_INTERNAL: return "KIT_ERROR_INTERNAL";
    case KIT_ERROR_INVALID_STATE: return "KIT_ERROR_INVALID_STATE";
    case KIT_ERROR_INVALID_FORMAT: return "KIT_ERROR_INVALID_FORMAT";
    case KIT_ERROR_INVALID_SYNTAX: return "KIT_ERROR_INVALID_SYNTAX";
    case KIT_ERROR_NOT_SUPPORTED: return "KIT_ERROR_NOT_SUPPORTED";
    case KIT_ERROR_TIMEOUT: return "KIT_ERROR_TIMEOUT";
    case KIT_ERROR_TERMINATED: return "KIT_ERROR_TERMINATED";
    case KIT_ERROR_EOS: return "KIT_ERROR_EOS";
    case KIT_ERROR_CONNECTION_REFUSED: return "KIT_ERROR_CONNECTION_REFUSED";
    case KIT_ERROR_HTTP_TOO_LARGE: return "KIT_ERROR_HTTP_TOO_LARGE";
    default: return "UNKNOWN";
  }
}
