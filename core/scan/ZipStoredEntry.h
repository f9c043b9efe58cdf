#pragma once
// Stored (uncompressed) entries of a ".tgmd" side-file container, found by
// their local file headers without the central directory. Only method 0
// without a data descriptor is read, and only when its length fits the file
// and the caller's cap; the file is read in blocks, never whole.
#include <cstdint>
#include <ostream>
#include <string>

constexpr uint64_t kZipNfoCap = 1u << 20;     // the "NFO" entry's text
constexpr uint64_t kZipCoverCap = 32u << 20;  // the "COVER" picture

// Copies the data of the first entry named `entryName` (case-sensitive) to
// `output`; true when the whole entry was copied. False when the container or
// the entry is missing, or the first such entry is compressed, has a data
// descriptor, reaches beyond the file or is larger than `maxSize`.
bool ReadZipStoredEntry(const std::string& container, const std::string& entryName, std::ostream& output,
                        uint64_t maxSize);
// The text of the entry "NFO"; "" when it cannot be read.
std::string ReadZipNfo(const std::string& container);
// Writes the entry "COVER" into `outputPath` (created or truncated); true when it was written whole.
bool SaveZipCoverToFile(const std::string& container, const std::string& outputPath);
