#pragma once
// The program's services inside the image module: set once by the entry
// point before the codec is made, read by any thread after.
#include <string_view>

#include "core/info/ImageCodec.h"
#include "kit/LogManager.h"  // the levels only: the module logs through its host

class CImageHost {
public:
  static void Set(const SImageHost& host);
  static void Log(int level, const char* file, int line, const char* function, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  static void ScaleToFit(int width, int height, int maxWidth, int maxHeight, int& outWidth, int& outHeight);
  static bool EqualsNoCase(std::string_view a, std::string_view b);
};

// The module's records, in the program's own log.
#define LOG_IMAGE(level, ...) CImageHost::Log((level), __FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
