#pragma once
// Where a playlist entry points, on Linux. Windows-only forms (a drive letter,
// a "\\server" share) point nowhere here and are refused; relative entries are
// read against the playlist's folder with '\' taken as '/'.
#include <optional>
#include <string>
#include <string_view>

namespace vxm {

// The entry's file path; nothing (logged) for a Windows-only form or a path
// longer than kMaxPlaylistPath. Absolute '/' entries stay as written.
std::optional<std::string> ResolvePlaylistEntry(std::string_view playlistPath, std::string_view entry);
// A location of an iTunes library: percent-decoded bytes read in `charset`
// (an iconv name), "file://localhost" cut before its '/'. Nothing (logged) for
// a drive-letter or share path, bytes not valid in `charset`, or one too long.
std::optional<std::string> ResolveITunesLocation(std::string_view location, const std::string& charset);
// `path` with "." and ".." parts and repeated '/' removed, lexically.
std::string NormalizePath(std::string_view path);
// "%" and two hexadecimal digits become that byte; anything else stays.
std::string PercentDecode(std::string_view text);

constexpr size_t kMaxPlaylistPath = 4096;

}  // namespace vxm
