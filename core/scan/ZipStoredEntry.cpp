/*
 * Searches a container front to back for local file headers by their signature bytes and copies
 * the data of the named entry to a stream. ReadZipStoredEntry slides a window over the blocks it
 * reads; at a match CopyEntry checks the header's fields and CopyRange seeks to the data. The copy
 * moves the position of the shared file handle, so the scan ends there whatever the outcome.
 */
#include "core/scan/ZipStoredEntry.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 30;
constexpr size_t kBlockSize = 64 * 1024;
constexpr char kSignature[4] = {'P', 'K', 3, 4};

uint32_t Le16(const char* p) {
  return static_cast<uint32_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}
uint32_t Le32(const char* p) { return Le16(p) | Le16(p + 2) << 16; }

struct SFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, SFileCloser>;

// Copies `length` bytes from `offset` of `file` to `output`.
bool CopyRange(std::FILE* file, uint64_t offset, uint64_t length, std::ostream& output) {
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
    return false;
  std::vector<char> buffer(kBlockSize);
  while (length > 0) {
    const size_t want = length < buffer.size() ? static_cast<size_t>(length) : buffer.size();
    if (std::fread(buffer.data(), 1, want, file) != want)
      return false;
    output.write(buffer.data(), static_cast<std::streamsize>(want));
    length -= want;
  }
  return static_cast<bool>(output);
}

// The header at `header` (in the file at `offset`) read as a stored entry.
bool CopyEntry(std::FILE* file, const char* header, uint64_t offset, uint64_t fileSize, size_t nameLength,
               uint64_t maxSize, std::ostream& output) {
  const uint32_t flags = Le16(header + 6);
  const uint32_t method = Le16(header + 8);
  const uint64_t length = Le32(header + 18);
  // The data follows the name and the extra field: a header at 100 with a 5-byte name and 4 extra
  // bytes puts it at 100 + 30 + 5 + 4 = 139.
  const uint64_t data = offset + kHeaderSize + nameLength + Le16(header + 28);
  // With flag 8 set the length stands after the data, not in the header. The last test subtracts
  // rather than adds, and comes after data > fileSize, because the unsigned difference would wrap
  // otherwise.
  if (method != 0 || (flags & 8) != 0 || length > maxSize || data > fileSize || length > fileSize - data)
    return false;
  return CopyRange(file, data, length, output);
}

}  // namespace

bool ReadZipStoredEntry(const std::string& container, const std::string& entryName, std::ostream& output,
                        uint64_t maxSize) {
  FilePtr file(std::fopen(container.c_str(), "rb"));
  struct stat st{};
  if (!file || fstat(fileno(file.get()), &st) != 0 || entryName.empty())
    return false;
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  const size_t need = kHeaderSize + entryName.size();
  std::vector<char> window;  // the unscanned tail of the last block, then the next block
  uint64_t windowOffset = 0;
  std::vector<char> block(kBlockSize);
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), file.get());
    window.insert(window.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    size_t at = 0;
    while (window.size() >= need && at <= window.size() - need) {
      const void* hit = memmem(window.data() + at, window.size() - at, kSignature, sizeof kSignature);
      if (!hit)
        break;
      at = static_cast<size_t>(static_cast<const char*>(hit) - window.data());
      if (window.size() - at < need)
        break;  // finish the header with the next block
      const char* header = window.data() + at;
      if (Le16(header + 26) == entryName.size() && std::memcmp(header + kHeaderSize, entryName.data(), entryName.size()) == 0)
        return CopyEntry(file.get(), header, windowOffset + at, fileSize, entryName.size(), maxSize, output);
      // The four bytes can also occur inside an entry's data or belong to another name, so the
      // search goes on one byte further.
      ++at;
    }
    if (got == 0)
      return false;
    // Keeps one byte less than a header with its name, so that one cut by the block's end is
    // completed by the next: for "NFO" need is 33 and 32 bytes stay. windowOffset grows by what is
    // dropped, which keeps windowOffset + at a position in the file.
    const size_t keep = window.size() < need ? window.size() : need - 1;
    const size_t drop = window.size() - keep;
    window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(drop));
    windowOffset += drop;
  }
}

std::string ReadZipNfo(const std::string& container) {
  std::ostringstream text;
  return ReadZipStoredEntry(container, "NFO", text, kZipNfoCap) ? text.str() : std::string();
}

bool SaveZipCoverToFile(const std::string& container, const std::string& outputPath) {
  std::ofstream output(outputPath, std::ios::binary | std::ios::trunc);
  if (!output)
    return false;
  const bool copied = ReadZipStoredEntry(container, "COVER", output, kZipCoverCap);
  // The file is closed before the result is judged, so that a failed last flush counts as a
  // failure.
  output.close();
  return copied && static_cast<bool>(output);
}
