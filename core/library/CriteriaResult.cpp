#include "core/library/CriteriaResult.h"

CCriteriaResult::~CCriteriaResult() {
  // Each sibling is detached before it dies, so a wide level is freed in a
  // loop rather than one nested destructor per sibling.
  std::unique_ptr<CCriteriaResult> next = std::move(NextSibling);
  while (next) next = std::move(next->NextSibling);
}
