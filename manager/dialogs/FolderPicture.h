#pragma once
// The picture of a folder in its editing dialog: shown from its thumbnail
// or as a built-in picture, and stored on OK when the user changed it.
// GUI thread (its main-database connection).
#include <cstdint>

class CAlphaPic;
class CDBItemFolder;

class CFolderPicture {
public:
  static constexpr int kSide = 48;

  // Shows thumbnail `thumbnailId` (when above 0 and stored), else the
  // built-in picture `builtIn`.
  static void Load(CAlphaPic& picture, int64_t thumbnailId, int builtIn);
  // Makes `picture` editable, shows it as Load does and returns its hash,
  // the `startHash` of a later Store.
  static uint64_t Edit(CAlphaPic& picture, int64_t thumbnailId, int builtIn);
  // When the picture's hash differs from `startHash` and it is not the
  // built-in one: deletes the folder's old thumbnail, stores the picture's
  // bytes as a new one (origin 1; ThumbnailID 0 when removed) and returns true.
  static bool Store(const CAlphaPic& picture, uint64_t startHash, CDBItemFolder& folder);
};
