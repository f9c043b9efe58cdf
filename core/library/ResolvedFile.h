#pragma once
// What CDB::ResolveFile made of a new path, read ahead of its insert.
#include <cstdint>
#include <optional>
#include <string>

#include "core/info/ContainerTags.h"
#include "core/info/GrabSource.h"
#include "core/library/DBItemFile.h"

struct SResolvedFile {
  bool resolved = false;  // ResolveFile's result
  CDBItemFile item;
  int32_t specialKind = 0;
  int32_t externalKind = 0;
  std::string externalPath;
  ContainerTags tags;  // the container tags the probe read
  std::optional<CGrabSource> grabSource;  // what a frame grab needs of the probe
};
