#pragma once
// What CDB::ResolveFile made of a new path, read ahead of its insert.
#include <cstdint>
#include <memory>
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

// A new file read ahead that goes in with others (CDB::AddFiles).
struct SPendingAdd {
  std::string path;
  int64_t folderId = 0;
  std::unique_ptr<SResolvedFile> resolved;  // not null
  int64_t id = 0;          // AddFiles: the file's row; 0 when nothing was added
  bool fresh = false;      // AddFiles: a new row, not one added meanwhile
  bool unwritten = false;  // AddFiles: resolved but not written
};
