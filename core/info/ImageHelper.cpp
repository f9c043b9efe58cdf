#include "core/info/ImageHelper.h"

#include <FreeImage.h>

#include "kit/LogManager.h"

namespace {

void DLL_CALLCONV OnFreeImageMessage(FREE_IMAGE_FORMAT format, const char* message) {
  CImageHelper::FreeImageErrorHandler(format, message);
}

}  // namespace

CImageHelper::CImageHelper() { FreeImage_SetOutputMessage(OnFreeImageMessage); }

CImageHelper::~CImageHelper() = default;

void CImageHelper::FreeImageErrorHandler(int format, const char* message) {
  if (message == nullptr) message = "";
  const char* name = format == FIF_UNKNOWN ? nullptr : FreeImage_GetFormatFromFIF(static_cast<FREE_IMAGE_FORMAT>(format));
  if (name != nullptr)
    LOG_VXMM(LOG_SEVERE, "Error in format %s: %s", name, message);
  else
    LOG_VXMM(LOG_SEVERE, "Error: %s", message);
}
