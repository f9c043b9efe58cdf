#pragma once
// The process-wide names of the parental rating levels 1..7, loaded from the
// configuration database by CDBConfig::LoadParentalRatings. Thread-safe.
#include <string>

enum CDBParentalRating : int {
  PARENTAL_NONE = 0,  // no limit
  PARENTAL_G = 1,
  PARENTAL_PG = 2,
  PARENTAL_PG13 = 3,
  PARENTAL_R = 4,
  PARENTAL_NC17 = 5,
  PARENTAL_CUSTOM1 = 6,
  PARENTAL_CUSTOM2 = 7,
};

class CDBParentalRatings {
public:
  static void Clear();
  static void Set(CDBParentalRating level, const std::string& name);
  // False when the level has no entry.
  static bool Get(int level, std::string& name);
};
