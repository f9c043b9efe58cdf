/*
 * Moves the entries of a folder by renaming them, and falls back to copying when the system
 * reports that the two folders lie on different file systems. MoveContents first rules out a
 * target inside the source, creates the target and lists the names, then hands that list to
 * RenameAll and, if needed, CopyAll. Results are errno values, with 0 for success.
 */
#include "manager/shell/FolderMove.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Links and ".." are resolved as far as the path exists; if that fails, the text alone is tidied.
fs::path Normal(const std::string& folder) {
  std::error_code error;
  fs::path path = fs::weakly_canonical(fs::path(folder), error);
  if (error) path = fs::path(folder).lexically_normal();
  // A trailing slash leaves an empty last component, which would upset the comparison in IsWithin.
  if (!path.has_filename()) path = path.parent_path();
  return path;
}

// A failure without a number becomes EIO, so it cannot be taken for success.
int ErrnoOf(const std::error_code& error) { return error.value() ? error.value() : EIO; }

std::vector<fs::path> EntriesOf(const fs::path& folder, std::error_code& error) {
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path().filename());
  return entries;
}

// Renames each entry; on a failure renames back the ones done. EXDEV: none moved.
int RenameAll(const fs::path& from, const fs::path& to, const std::vector<fs::path>& entries) {
  std::vector<fs::path> done;
  std::error_code error;
  for (const fs::path& entry : entries) {
    // Looks at the entry itself without following links, so a dangling link also counts as taken.
    // The check comes first because a POSIX rename replaces an existing file silently.
    if (fs::exists(fs::symlink_status(to / entry, error))) {
      error = std::make_error_code(std::errc::file_exists);
    } else {
      fs::rename(from / entry, to / entry, error);
    }
    if (error) {
      for (const fs::path& back : done) {
        std::error_code ignored;
        fs::rename(to / back, from / back, ignored);
      }
      return ErrnoOf(error);
    }
    done.push_back(entry);
  }
  return 0;
}

// Copies each entry; on a failure removes the copies; else removes the sources.
int CopyAll(const fs::path& from, const fs::path& to, const std::vector<fs::path>& entries) {
  std::vector<fs::path> done;
  std::error_code error;
  for (const fs::path& entry : entries) {
    if (fs::exists(fs::symlink_status(to / entry, error)))
      error = std::make_error_code(std::errc::file_exists);
    else
      fs::copy(from / entry, to / entry, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
      std::error_code ignored;
      fs::remove_all(to / entry, ignored);
      for (const fs::path& copy : done) fs::remove_all(to / copy, ignored);
      return ErrnoOf(error);
    }
    done.push_back(entry);
  }
  // Reached only once all copies are complete, so no source is lost to a failed copy.
  for (const fs::path& entry : entries) fs::remove_all(from / entry, error);
  return 0;
}

}  // namespace

// Compares whole components: "/data/music2" is not within "/data/music", though its text begins
// the same.
bool CFolderMove::IsWithin(const std::string& folder, const std::string& parent) {
  const fs::path inner = Normal(folder);
  const fs::path outer = Normal(parent);
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i)
    if (i == inner.end() || *i != *o) return false;
  return true;
}

int CFolderMove::MoveContents(const std::string& from, const std::string& to) {
  // Also refuses a folder moved onto itself.
  if (IsWithin(to, from)) return EINVAL;
  std::error_code error;
  fs::create_directories(to, error);
  if (error) return ErrnoOf(error);
  // The names are collected before anything moves, so the renames cannot disturb the directory
  // walk.
  const std::vector<fs::path> entries = EntriesOf(from, error);
  if (error) return ErrnoOf(error);
  const int renamed = RenameAll(from, to, entries);
  if (renamed != EXDEV) return renamed;
  return CopyAll(from, to, entries);
}
