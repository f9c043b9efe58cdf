#pragma once
// Picture reading on FreeImage. Creating a helper routes FreeImage's error
// messages to the log (FreeImage keeps one handler per process). No state; any thread.
class CImageHelper {
public:
  CImageHelper();
  ~CImageHelper();
  CImageHelper(const CImageHelper&) = delete;
  CImageHelper& operator=(const CImageHelper&) = delete;

  // FreeImage's output-message callback: logs at 600 "Error in format %s: %s"
  // when `format` names a known format, else "Error: %s".
  static void FreeImageErrorHandler(int format, const char* message);
};
