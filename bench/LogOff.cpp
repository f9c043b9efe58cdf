// Nanoseconds per log call whose level is off (the common case in a running server).
#include <chrono>
#include <cstdio>

#include "kit/LogManager.h"

int main() {
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=ConsoleHandler;.ConsoleHandler.filter=25;");
  constexpr long kCalls = 100000000;
  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < kCalls; ++i) LOG_VXMM(LOG_FINE, "disabled record %ld", i);
  auto elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start);
  printf("log_off_ns_per_call %.3f\n", elapsed.count() / kCalls);
  return 0;
}
