#include "core/library/DBCriteria.h"

CDBCriteria::~CDBCriteria() {
  // Unhook the sibling chain first, so each sibling dies with an empty
  // NextSibling and the chain's length never becomes recursion depth.
  std::unique_ptr<CDBCriteria> next = std::move(NextSibling);
  while (next) next = std::move(next->NextSibling);
}
