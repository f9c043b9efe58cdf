#pragma once
// Moving every entry of one folder into another, all or nothing: entries are
// renamed where both folders share a file system, else copied (symbolic links
// as links) and the sources removed after every copy succeeded. A failure
// puts back what had moved (or removes the copies) and leaves an entry that
// already exists in the target untouched. Any thread; blocks until done.
#include <string>

class CFolderMove {
public:
  // 0 when every entry of `from` is now in `to` (made when missing), else
  // the errno of the first failure, with `from` as it was.
  static int MoveContents(const std::string& from, const std::string& to);
  // True when `folder` is `parent` or lies below it (lexically, after
  // resolving what exists of both).
  static bool IsWithin(const std::string& folder, const std::string& parent);
};
