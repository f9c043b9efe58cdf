#include "core/library/RandomOrderTable.h"

#include <mutex>
#include <random>
#include <unordered_map>

#include "core/library/CriteriaCodes.h"

namespace {

struct SRandomOrderState {
  std::mutex lock;
  std::unordered_map<int64_t, int64_t> multipliers;
  std::unordered_map<int64_t, int64_t> drawTimes;  // folder ID -> ms of its last draw
  std::mt19937_64 random{std::random_device{}()};

  int64_t DrawLocked(int64_t folderId) {
    // 0 (or a multiple of the prime) would give every file the same key: no order at all.
    std::uniform_int_distribution<int64_t> pick(1, vxm::kRandomPrime - 1);
    const int64_t multiplier = pick(random);
    multipliers[folderId] = multiplier;
    return multiplier;
  }
};

SRandomOrderState& State() {
  static SRandomOrderState state;
  return state;
}

}  // namespace

int64_t CRandomOrderTable::GetMultiplier(int64_t folderId) {
  SRandomOrderState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  auto it = state.multipliers.find(folderId);
  return it == state.multipliers.end() ? 1 : it->second;
}

void CRandomOrderTable::SetMultiplier(int64_t folderId, int64_t multiplier) {
  SRandomOrderState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  state.multipliers[folderId] = multiplier;
}

int64_t CRandomOrderTable::Draw(int64_t folderId) {
  SRandomOrderState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  return state.DrawLocked(folderId);
}

bool CRandomOrderTable::DrawIfDue(int64_t folderId, int64_t nowMs) {
  SRandomOrderState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  auto [it, first] = state.drawTimes.try_emplace(folderId, nowMs);
  if (first || nowMs - it->second <= kRedrawPeriodMs) return false;
  it->second = nowMs;
  state.DrawLocked(folderId);
  return true;
}

void CRandomOrderTable::ResetForTest() {
  SRandomOrderState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  state.multipliers.clear();
  state.drawTimes.clear();
}
