#pragma once
// Loads the image module (libvxmimage.so beside the program) once per
// process, on the first call; the programs have no FreeImage until then.
#include "core/info/ImageCodec.h"

class CImageModule {
public:
  // The module's codec, loading it on the first call; null (logged once, with
  // the module's path and the loader's message) when it cannot be loaded.
  static IImageCodec* Codec();
};
