#pragma once
// The manager's built-in pictures (item kinds, devices, headers), drawn for
// this program and kept in its resources as ":/png/<id>.png". Decoding and
// fitting go through the core's image helper, as every picture of the
// manager does. Any thread.
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <memory>

class CPngResources {
public:
  // The PNG bytes of picture `id`; empty when there is none.
  static QByteArray Bytes(int id);
  // The picture fitted into a `side` square (only a wider picture shrinks);
  // a null image (logged) when it is missing or cannot be decoded.
  static QImage Picture(int id, int side);
  // The picture as an uncompressed PNG thumbnail whose longer side is `side`.
  static bool ThumbnailPng(int id, int side, std::unique_ptr<uint8_t[]>& data, uint32_t& size);
};
