/*
 * Fills a menu with one command per parental level, looking each name up as it goes. A failed
 * lookup still adds its item with an empty caption, so the ids stay in step with the levels.
 */
#include "manager/shell/ControlParentalRatings.h"

#include <string>

#include "core/db/DBParentalRatings.h"
#include "manager/shell/CommandIds.h"

CControlParentalRatings::CControlParentalRatings(CCommandRegistry& registry, QMenu* menu, QAction* placeholder)
    : CListControl(registry, menu, placeholder, vxm::cmd::kFirstParentalRating, vxm::cmd::kLastParentalRating) {}

void CControlParentalRatings::AddItems() {
  for (int level = 1; level <= vxm::cmd::kLastParentalRating - vxm::cmd::kNoParentalRating; ++level) {
    std::string name;
    if (!CDBParentalRatings::Get(level, name)) name.clear();
    AddCommand(vxm::cmd::kNoParentalRating + level, QString::fromStdString(name));
  }
}
