/*
 * Reads numbered PNG files from the program's Qt resources and has CImageHelper make thumbnails of
 * them, as a QImage or as PNG bytes.
 */
#include "manager/shell/PngResources.h"

#include <FreeImagePlus.h>
#include <QFile>

#include "core/info/ImageHelper.h"

QByteArray CPngResources::Bytes(int id) {
  QFile file(QStringLiteral(":/png/%1.png").arg(id));
  // A number without a resource gives an empty array.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage CPngResources::Picture(int id, int side) {
  const QByteArray bytes = Bytes(id);
  CImageHelper helper;
  fipImage image;
  if (!helper.GetFileThumbnail(id, reinterpret_cast<const uint8_t*>(bytes.constData()),
                               static_cast<uint32_t>(bytes.size()), side, image))
    return QImage();
  std::unique_ptr<uint8_t[]> png;
  uint32_t size = 0;
  // FreeImage's picture is turned into a QImage by encoding it to PNG in memory and decoding that
  // again; if encoding yields nothing, the result stays a null image.
  helper.SaveImageToMemory(image, png, size, CImageHelper::kFormatPng, 0);
  QImage picture;
  if (png && size > 0) picture.loadFromData(png.get(), static_cast<int>(size), "PNG");
  return picture;
}

bool CPngResources::ThumbnailPng(int id, int side, std::unique_ptr<uint8_t[]>& data, uint32_t& size) {
  const QByteArray bytes = Bytes(id);
  CImageHelper helper;
  return helper.GetFileThumbnail(id, reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 static_cast<uint32_t>(bytes.size()), side, data, size);
}
