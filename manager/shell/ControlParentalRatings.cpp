#include "manager/shell/ControlParentalRatings.h"

#include "core/db/DBFuncs.h"
#include "manager/shell/CommandIds.h"

CControlParentalRatings::CControlParentalRatings(CCommandRegistry& registry, QMenu* menu, QAction* placeholder)
    : CListControl(registry, menu, placeholder, vxm::cmd::kFirstParentalRating, vxm::cmd::kLastParentalRating) {}

void CControlParentalRatings::AddItems() {
  for (int level = 1; level <= vxm::cmd::kLastParentalRating - vxm::cmd::kNoParentalRating; ++level)
    AddCommand(vxm::cmd::kNoParentalRating + level, QString::fromStdString(CDBFuncs::GetParentalRatingName(level)));
}
