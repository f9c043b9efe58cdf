// libFuzzer target: object ids come from the network, so parsing any bytes must
// stay in bounds, end, and keep the parser's contract; building from the parsed
// record must be safe too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/library/DBObjectID.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CDBObjectID id;
  const bool ok = id.Parse(text);
  if (ok != (id.Type != 0) || text.substr(0, id.IDText.size()) != id.IDText) abort();
  switch (id.SubtitleKind) {
    case 0: case 9: case 10: case 11: case 21: case 23: break;
    default: abort();
  }

  const std::string terminated(text);  // the C-string form stops at the first NUL
  CDBObjectID fromCString;
  fromCString.Parse(terminated.c_str());

  if (ok) {
    std::string out;
    id.BuildItemID(out, 42, 11, 14, 2);
    id.BuildContainerID(out, 7, 3, 31, true);
    id.BuildItemID(out, id.ID, id.Type, id.Type, 0);
    CDBObjectID again;
    again.Parse(out);
  }
  return 0;
}
