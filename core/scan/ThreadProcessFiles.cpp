#include "core/scan/ThreadProcessFiles.h"

#include "kit/LogManager.h"

void CThreadProcessFiles::AddItem(int64_t itemId, std::string path, int itemType, int itemSubtype,
                                  int64_t duration, bool maintain, const CDBUpdateFolderSettings& settings) {
  auto item = std::make_unique<CDBItemToProcess>();
  item->ItemID = itemId;
  item->Path = std::move(path);
  item->ItemType = itemType;
  item->ItemSubtype = itemSubtype;
  item->Duration = duration;
  item->IsMaintain = maintain;
  item->Setting1 = settings.Setting1;
  item->Setting2 = settings.Setting2;
  item->Setting3 = settings.Setting3;
  item->Setting4 = settings.Setting4;
  item->Setting5 = settings.Setting5;
  item->Setting6 = settings.Setting6;
  item->Setting7 = settings.Setting7;
  item->Setting8 = settings.Setting8;
  item->Setting9 = settings.Setting9;
  std::lock_guard<std::mutex> guard(m_lock);
  LOG_VXMM(LOG_FINER, "Adding item (%d) to processing queue: %lld: %s", itemType, static_cast<long long>(itemId),
           item->Path.c_str());
  m_pending.push_back(std::move(item));
}

CThreadProcessFiles::ItemList CThreadProcessFiles::TakePending() {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::move(m_pending);
}
