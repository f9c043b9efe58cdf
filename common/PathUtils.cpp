#include "common/PathUtils.h"

#include <algorithm>

namespace vxm {

namespace {

// Offset of the extension's dot in the last component, or npos. A leading dot
// (".profile") starts a name, not an extension.
size_t ExtensionDot(std::string_view path) {
  const size_t name_start = path.rfind('/') + 1;  // npos + 1 == 0
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot <= name_start)
    return std::string_view::npos;
  return dot;
}

}  // namespace

std::string PathJoin(std::string_view folder, std::string_view name) {
  if (folder.empty())
    return std::string(name);
  while (!name.empty() && name.front() == '/')
    name.remove_prefix(1);
  std::string out = WithTrailingSeparator(folder);
  out.append(name);
  return out;
}

std::string WithTrailingSeparator(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != '/')
    out.push_back('/');
  return out;
}

std::string WithoutTrailingSeparator(std::string_view path) {
  while (path.size() > 1 && path.back() == '/')
    path.remove_suffix(1);
  return std::string(path);
}

std::string FileName(std::string_view path) {
  while (!path.empty() && path.back() == '/')
    path.remove_suffix(1);
  return std::string(path.substr(path.rfind('/') + 1));
}

std::string FolderOf(std::string_view path) {
  while (!path.empty() && path.back() == '/')
    path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string Extension(std::string_view path) {
  const size_t dot = ExtensionDot(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string FileTitle(std::string_view path) {
  const std::string name = FileName(path);
  const size_t dot = ExtensionDot(name);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ReplaceExtension(std::string_view path, std::string_view ext) {
  std::string out(path.substr(0, std::min(ExtensionDot(path), path.size())));
  if (!ext.empty())
    out.append(".").append(ext);
  return out;
}

}  // namespace vxm
