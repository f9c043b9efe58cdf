/*
 * Forwards log records, size fitting and caseless comparison to functions the program supplies,
 * kept in one module-wide host record. ScaleToFit and EqualsNoCase call theirs unchecked, so Set
 * has to come first.
 */
#include "core/imagecodec/ImageHost.h"

namespace {

SImageHost g_host{};

}  // namespace

void CImageHost::Set(const SImageHost& host) { g_host = host; }

void CImageHost::Log(int level, const char* file, int line, const char* function, const char* format, ...) {
  // A missing log function drops the record before logEnabled is reached.
  if (!g_host.log || !g_host.logEnabled(level)) return;
  va_list args;
  va_start(args, format);
  g_host.log(level, file, line, function, format, args);
  va_end(args);
}

void CImageHost::ScaleToFit(int width, int height, int maxWidth, int maxHeight, int& outWidth, int& outHeight) {
  g_host.scaleToFit(width, height, maxWidth, maxHeight, outWidth, outHeight);
}

bool CImageHost::EqualsNoCase(std::string_view a, std::string_view b) { return g_host.equalsNoCase(a, b); }
