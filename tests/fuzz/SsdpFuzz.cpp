// libFuzzer target: SSDP datagrams come from anyone on the network. Parsing
// must stay in bounds, and a message that parsed must read back the same after
// it is written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/SsdpMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CSsdpMessage message;
  if (!message.Parse(text))
    return 0;
  const std::string written = message.ToString();
  if (written.size() > CSsdpMessage::kMaxSize)
    return 0;
  CSsdpMessage again;
  if (!again.Parse(written) || again.Method() != message.Method() || again.Target() != message.Target() ||
      again.Status() != message.Status() || again.ToString() != written)
    abort();
  for (const char* name : {"ST", "MAN", "MX", "NT", "NTS", "USN", "LOCATION"}) {
    if (again.Header(name) != message.Header(name))
      abort();
  }
  return 0;
}
