/*
 * Moves a folder's picture between the thumbnail table and the editing control. Edit() loads it
 * and returns its hash; the caller keeps that and hands it to Store() on OK, which writes only if
 * the hash has changed.
 */
#include "manager/dialogs/FolderPicture.h"

#include <QByteArray>

#include <memory>

#include "core/db/DB.h"
#include "core/library/DBItemFolder.h"
#include "manager/shell/AlphaPic.h"

namespace {
constexpr int32_t kUserOrigin = 1;
}

void CFolderPicture::Load(CAlphaPic& picture, int64_t thumbnailId, int builtIn) {
  CDB* db = CDB::GetDB(false);
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  // Every failure, from an id of 0 to a closed database or empty data, falls through to the
  // built-in picture.
  if (thumbnailId > 0 && db && db->IsOpen() && db->GetThumbnailImage(thumbnailId, data, size) && data && size > 0) {
    picture.SetPicture(QByteArray(reinterpret_cast<const char*>(data.get()), static_cast<qsizetype>(size)));
    return;
  }
  picture.SetPicture(builtIn, kSide);
}

uint64_t CFolderPicture::Edit(CAlphaPic& picture, int64_t thumbnailId, int builtIn) {
  picture.SetReadOnly(false);
  Load(picture, thumbnailId, builtIn);
  // Taken after Load(), so it stands for the untouched picture.
  return picture.Hash();
}

bool CFolderPicture::Store(const CAlphaPic& picture, uint64_t startHash, CDBItemFolder& folder) {
  if (picture.Hash() == startHash || picture.IsDefaultPicture()) return false;
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen()) return false;
  // The old thumbnail goes first, while its id is still in the folder. True tells the caller that
  // ThumbnailID was assigned; the folder record itself is not saved here.
  if (folder.ThumbnailID > 0) db->DeleteThumbnail(folder.ThumbnailID);
  const QByteArray& bytes = picture.Bytes();
  folder.ThumbnailID =
      bytes.isEmpty() ? 0
                      : db->AddThumbnail(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                         static_cast<uint32_t>(bytes.size()), kUserOrigin);
  return true;
}
