// Paths of a file's converted outputs.
#include "common/PathUtils.h"
#include "core/db/DBFuncs.h"
#include "core/library/TranscodedOutputs.h"

size_t CDBFuncs::FindTranscodedFiles(int64_t fileId, const std::string& folder, std::vector<std::string>& paths) {
  for (const auto& output : CTranscodedOutputs::Find(folder, fileId))
    paths.push_back(vxm::PathJoin(vxm::PathJoin(folder, output.subfolder), output.name));
  return paths.size();
}
