#pragma once
// The manager's built-in item pictures, painted here in one flat style: 134
// file, 136 container, 138 music root, 139 video root, 140 photo root, 141
// disk folder, 142 dynamic folder, 175 client device, 196 external playlist,
// 257 online URL; and the 16-pixel media-type icons the item captions name
// ("IDB_PNG_VIDEO_16", "IDB_PNG_MUSIC_16", "IDB_PNG_PHOTO_16"). Any thread
// (QImage only).
#include <QImage>
#include <QString>

class CBuiltInPictures {
public:
  // The picture of `id` in a `side` square; a null image for an unknown id.
  // `onDark`: the media files' pictures in a light ink, for dark rows.
  static QImage Picture(int id, int side, bool onDark = false);
  // A media-type icon by its markup name; null for another name.
  // `onDark`: drawn in a light ink, for dark rows.
  static QImage MediaIcon(const QString& name, bool onDark = false);
};
