#pragma once
// Path helpers for native '/' paths. Folder paths end with '/'.
#include <string>
#include <string_view>

namespace vxm {

// `folder` + `name` with exactly one '/' between them; `name` alone when `folder` is "".
std::string PathJoin(std::string_view folder, std::string_view name);
// `path` with a trailing '/' (unchanged when it already has one; "" stays "").
std::string WithTrailingSeparator(std::string_view path);
// `path` without trailing '/' ("/" stays "/").
std::string WithoutTrailingSeparator(std::string_view path);
// Last component ("/a/b.mp3" -> "b.mp3"; "/a/b/" -> "b").
std::string FileName(std::string_view path);
// Folder part with its trailing '/' ("/a/b.mp3" -> "/a/"); "" when there is none.
std::string FolderOf(std::string_view path);
// Extension without the dot, as written ("x.tar.GZ" -> "GZ"); "" when none.
// A leading dot of the name (".profile") does not start an extension.
std::string Extension(std::string_view path);
// File name without its extension.
std::string FileTitle(std::string_view path);
// `path` with its extension replaced by `ext` (no dot); adds one when missing,
// removes it when `ext` is "".
std::string ReplaceExtension(std::string_view path, std::string_view ext);

}  // namespace vxm
