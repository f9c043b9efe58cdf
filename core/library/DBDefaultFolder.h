#pragma once
// One entry of the default folder table: a ready-made dynamic folder that a new
// library gets and that the manager offers as a predefined folder.
#include <string>

class CDBDefaultFolder {
public:
  int Type = 0;           // media type: 11 video, 12 photo, 10 music; 0 in placeholders
  bool Metadata = false;  // files are grouped into generated subfolders by their values
  int Kind = 0;           // the kind passed to folder creation; the entry's index, 0 in placeholders
  std::string Title;
  std::string Description;
};
