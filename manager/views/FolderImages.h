#pragma once
// The folder tree's fourteen 16-pixel pictures, painted here (no picture
// files), and the choice of one for a folder record. GUI thread (QPixmap).
#include <QIcon>

class CDBItemFolder;

class CFolderImages {
public:
  static constexpr int kCount = 14;
  static constexpr int kMonitor = 0;

  // The picture index of a folder shown below the top level.
  static int GetFolderImage(const CDBItemFolder& folder);
  // Picture `index` (0..13), painted anew; a null icon outside that range.
  static QIcon Icon(int index);
};
