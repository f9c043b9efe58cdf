/*
 * Turns playlist entries into local paths, or into nothing when an entry is a Windows path,
 * unreadable or too long; each refusal is logged. Relative entries are joined to the playlist's
 * folder and normalised, while iTunes locations are percent-decoded, converted to UTF-8 and
 * stripped of their URL start. The disk is not consulted, so a returned path may name no file.
 */
#include "core/scan/PlaylistPath.h"

#include <vector>

#include "common/CodePage.h"
#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "kit/LogManager.h"

namespace vxm {

namespace {

bool IsDriveForm(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool IsShareForm(std::string_view path) {
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Checked(std::string path, std::string_view entry) {
  if (path.size() > kMaxPlaylistPath) {
    LOG_VXMM(LOG_WARNING, "Playlist entry too long: %.200s", std::string(entry).c_str());
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::string NormalizePath(std::string_view path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> parts;
  for (std::string& part : Split(path, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." removes the part before it; with none left it is dropped below the root but kept in a
      // relative path: "/../a" gives "/a", "a/../../b" gives "../b".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it stays as text: "a%20b" becomes "a b", "100%" is
    // unchanged.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::string> ResolvePlaylistEntry(std::string_view playlistPath, std::string_view entry) {
  // Tested before the backslashes are replaced: "\\server\a.mp3" would otherwise normalise to the
  // local path "/server/a.mp3".
  if (IsDriveForm(entry) || IsShareForm(entry)) {
    LOG_VXMM(LOG_WARNING, "Windows path in playlist skipped: %s", std::string(entry).c_str());
    return std::nullopt;
  }
  if (!entry.empty() && entry[0] == '/') return Checked(std::string(entry), entry);
  std::string relative(entry);
  ReplaceAll(relative, "\\", "/");
  // A path from the drive's root ("\Music\a.mp3") starts at the one root here.
  if (!relative.empty() && relative[0] == '/') return Checked(NormalizePath(relative), entry);
  return Checked(NormalizePath(PathJoin(FolderOf(playlistPath), relative)), entry);
}

std::optional<std::string> ResolveITunesLocation(std::string_view location, const std::string& charset) {
  constexpr std::string_view kLocalhost = "file://localhost/";
  std::string path;
  // Decoding comes first because the escapes stand for bytes of `charset`, and one character may
  // need several of them.
  if (!ConvertToUtf8(PercentDecode(location), charset, path)) {
    LOG_VXMM(LOG_WARNING, "Playlist entry not readable: %.200s", std::string(location).c_str());
    return std::nullopt;
  }
  if (path.size() > kLocalhost.size() && StartsWithNoCase(path, kLocalhost))
    path.erase(0, kLocalhost.size() - 1);  // the '/' stays
  const std::string_view rest = !path.empty() && path[0] == '/' ? std::string_view(path).substr(1) : path;
  if (IsDriveForm(rest) || IsShareForm(path)) {
    LOG_VXMM(LOG_WARNING, "Windows path in playlist skipped: %s", path.c_str());
    return std::nullopt;
  }
  return Checked(std::move(path), location);
}

}  // namespace vxm
