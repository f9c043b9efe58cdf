#pragma once
// "MPAA Rating": the names of the parental levels 1 to 7 as the items 32921 to
// 32927 (an empty caption for a level without a name).
#include "manager/shell/ListControl.h"

class CControlParentalRatings : public CListControl {
  Q_OBJECT
public:
  CControlParentalRatings(CCommandRegistry& registry, QMenu* menu, QAction* placeholder);

protected:
  void AddItems() override;
};
