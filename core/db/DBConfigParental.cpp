// Parental rating names.
#include "core/db/DBConfig.h"
#include "core/db/DBParentalRatings.h"
#include "core/db/DBStatement.h"

std::string CDBConfig::GetParentalRating(int level) {
  CDBStatement st(Handle(), "SELECT RatingName FROM ParentalRatings WHERE RatingValue=?1");
  st.BindInt(1, level);
  return st.Step() == SQLITE_ROW ? st.ColumnText(0) : std::string();
}

void CDBConfig::LoadParentalRatings() {
  CDBParentalRatings::Clear();
  for (int level = PARENTAL_G; level <= PARENTAL_CUSTOM2; ++level)
    CDBParentalRatings::Set(static_cast<CDBParentalRating>(level), GetParentalRating(level));
}
