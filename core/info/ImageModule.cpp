/*
 * Opens the image module, binds its entry point and passes it a table of the program's functions;
 * Codec() keeps the result, even a null one, so a failed load is not tried again.
 */
#include "core/info/ImageModule.h"

#include <string>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"
#include "kit/SharedLibrary.h"
#include "platform/Folders.h"

namespace {

using Entry = IImageCodec* (*)(const SImageHost*);

bool LogEnabled(int level) { return CLogManager::VXMM().IsEnabled(level); }

void Log(int level, const char* file, int line, const char* function, const char* format, va_list args) {
  CLogManager::VXMM().LogV(level, file, line, function, format, args);
}

// The initialisers are positional and must follow the member order of SImageHost. Static storage
// keeps the address given to the module valid.
constexpr SImageHost kHost{&LogEnabled, &Log, &CDBFuncs::ScaleToFit, &vxm::EqualsNoCase};

std::string ModulePath() { return vxm::ProgramFolder() + kImageModuleFile; }

// The module stays for the process (CSharedLibrary keeps it mapped): threads
// may still be in it when the program ends.
IImageCodec* Load(CSharedLibrary& library) {
  const std::string path = ModulePath();
  Entry entry = nullptr;
  // Each step runs only if the one before it succeeded, so an unbound entry is not called.
  IImageCodec* codec = library.Open(path) && library.Bind(entry, kImageCodecEntry) ? entry(&kHost) : nullptr;
  if (!codec)
    LOG_VXMM(LOG_SEVERE, "Unable to load the image library %s: %s", path.c_str(),
             library.Error().empty() ? "no codec" : library.Error().c_str());
  return codec;
}

}  // namespace

IImageCodec* CImageModule::Codec() {
  static CSharedLibrary library;
  // Initialised once even when several threads arrive together; the others wait.
  static IImageCodec* const codec = Load(library);
  return codec;
}
