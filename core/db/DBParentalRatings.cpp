#include "core/db/DBParentalRatings.h"

#include <map>
#include <mutex>

namespace {

struct CRatingNames {
  std::mutex lock;
  std::map<int, std::string> names;
};

CRatingNames& Names() {
  static CRatingNames* names = new CRatingNames;  // lives as long as the process
  return *names;
}

}  // namespace

void CDBParentalRatings::Clear() {
  CRatingNames& n = Names();
  std::lock_guard<std::mutex> lock(n.lock);
  n.names.clear();
}

void CDBParentalRatings::Set(CDBParentalRating level, const std::string& name) {
  CRatingNames& n = Names();
  std::lock_guard<std::mutex> lock(n.lock);
  n.names[level] = name;
}

bool CDBParentalRatings::Get(int level, std::string& name) {
  CRatingNames& n = Names();
  std::lock_guard<std::mutex> lock(n.lock);
  auto it = n.names.find(level);
  if (it == n.names.end()) return false;
  name = it->second;
  return true;
}
