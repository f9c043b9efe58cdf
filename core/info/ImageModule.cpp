#include "core/info/ImageModule.h"

#include <dlfcn.h>

#include <string>

#include "common/StringUtils.h"
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"
#include "platform/Folders.h"

namespace {

using Entry = IImageCodec* (*)(const SImageHost*);

bool LogEnabled(int level) { return CLogManager::VXMM().IsEnabled(level); }

void Log(int level, const char* file, int line, const char* function, const char* format, va_list args) {
  CLogManager::VXMM().LogV(level, file, line, function, format, args);
}

constexpr SImageHost kHost{&LogEnabled, &Log, &CDBFuncs::ScaleToFit, &vxm::EqualsNoCase};

std::string ModulePath() { return vxm::ProgramFolder() + kImageModuleFile; }

IImageCodec* Load() {
  const std::string path = ModulePath();
  // Kept for the process: threads may still be in it when the program ends.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  const auto entry = handle ? reinterpret_cast<Entry>(dlsym(handle, kImageCodecEntry)) : nullptr;
  IImageCodec* codec = entry ? entry(&kHost) : nullptr;
  if (!codec) {
    const char* error = dlerror();
    LOG_VXMM(LOG_SEVERE, "Unable to load the image library %s: %s", path.c_str(), error ? error : "no codec");
    return nullptr;
  }
  return codec;
}

}  // namespace

IImageCodec* CImageModule::Codec() {
  static IImageCodec* const codec = Load();
  return codec;
}

const void* CImageModule::LoadedAddress() {
  void* handle = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return nullptr;
  void* entry = dlsym(handle, kImageCodecEntry);
  dlclose(handle);  // only this reference: the module stays for the process
  return entry;
}
