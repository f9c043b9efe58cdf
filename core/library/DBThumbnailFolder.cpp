// A folder's picture stored as its thumbnail when the folder is added.
#include "core/db/DB.h"

int64_t CDB::AddFolderThumbnail(const std::string& folderPath) {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  if (!FindFolderThumbnail(folderPath, data, size) || !data || size == 0) return 0;
  return AddThumbnail(data.get(), size, 0);
}
