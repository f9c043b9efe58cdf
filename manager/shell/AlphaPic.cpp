/*
 * Keeps one picture in step in three forms: the encoded bytes, the decoded QImage and the hash of
 * those bytes. SetPicture and AddImageFile bring in encoded bytes, and both hand them to Decode,
 * which replaces the image and the hash together or leaves both alone. Storing the bytes and the
 * default flag is left to the callers of Decode. Painting starts from the decoded image and falls
 * back to PaintEmpty when it is null. The context menu and the double click both end in OnAddImage
 * or RemoveImage, and read-only mode shuts off both.
 */
#include "manager/shell/AlphaPic.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <FreeImagePlus.h>
#include <QPainter>

#include <cstring>
#include <memory>

#include "core/db/DBFuncs.h"
#include "core/info/ImageHelper.h"
#include "core/library/MediaExtensions.h"
#include "core/library/ThumbnailHash.h"
#include "kit/LogManager.h"
#include "manager/shell/Msg.h"
#include "manager/shell/PngResources.h"
#include "manager/shell/Prompt.h"

namespace {

constexpr int kPlaceholderId = 177;
constexpr int kPlaceholderSide = 80;
constexpr int kAddedSide = 128;
constexpr int kPngNoCompression = 256;
const QColor kHintColor(24, 24, 24);
constexpr int kHintPixels = 10;
constexpr int kSmallestHintPixels = 7;
constexpr int kHintPadding = 3;  // keeps the hint off the placeholder's frame

// Hashes the encoded bytes, not the pixels, so shrinking the decoded image while painting does not
// change the hash.
uint64_t HashOf(const QByteArray& bytes) {
  return vxm::Fnv1a64(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

// Copies the buffer, so the result outlives the unique_ptr it came from. A null or zero-sized
// buffer becomes an empty array, which Decode rejects.
QByteArray ToBytes(const std::unique_ptr<uint8_t[]>& data, uint32_t size) {
  return data && size > 0 ? QByteArray(reinterpret_cast<const char*>(data.get()), static_cast<qsizetype>(size))
                          : QByteArray();
}

// Decodes picture bytes with the core's loader (format by content, size
// checked first) into a QImage; null when they do not decode.
QImage DecodeBytes(const QByteArray& bytes) {
  fipImage image;
  // The conversion to 32 bits makes each pixel four bytes wide, which the row copy below depends
  // on.
  if (!CImageHelper().DecodeMemory(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   static_cast<uint32_t>(bytes.size()), image) ||
      !image.convertTo32Bits())
    return QImage();
  const int width = static_cast<int>(image.getWidth());
  const int height = static_cast<int>(image.getHeight());
  QImage picture(width, height, QImage::Format_ARGB32);
  // A QImage that could not be allocated is null and has no scan lines to write to, so it is
  // returned before the copy.
  if (picture.isNull()) return picture;
  // FreeImage keeps rows bottom up, each pixel as the 32-bit value 0xAARRGGBB.
  for (int y = 0; y < height; ++y)
    std::memcpy(picture.scanLine(height - 1 - y), image.getScanLine(static_cast<unsigned>(y)),
                static_cast<size_t>(width) * 4);
  return picture;
}

// The translation context is the literal "AlphaPic", not the class name, so translations must be
// filed under that context.
QString MenuText(const char* text) { return QCoreApplication::translate("AlphaPic", text); }

}  // namespace

CAlphaPic::CAlphaPic(QWidget* parent) : QWidget(parent) {
  // Narrow sans fonts first, so the hint fits small controls.
  QFont font;
  font.setFamilies(
      {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")});
  // PaintEmpty reads this size back through pixelSize(), which returns -1 for a font sized in
  // points, so the size has to be set in pixels.
  font.setPixelSize(kHintPixels);
  font.setStyleStrategy(QFont::PreferAntialias);
  setFont(font);
}

CAlphaPic::~CAlphaPic() = default;

// Works on a local image first, so a failure leaves the picture and hash as they were. Does not
// touch m_bytes.
bool CAlphaPic::Decode(const QByteArray& bytes) {
  if (bytes.isEmpty()) return false;
  QImage image = DecodeBytes(bytes);
  if (image.isNull()) return false;
  m_picture = std::move(image);
  m_hash = HashOf(bytes);
  return true;
}

// Empty input returns before Decode and the repaint, so the picture and hash stay. RemoveImage is
// the call that clears bytes, picture and hash together.
void CAlphaPic::SetPicture(const QByteArray& bytes) {
  m_default = false;
  m_bytes = bytes;
  if (bytes.isEmpty()) return;
  if (!Decode(bytes)) LOG_VXMM(LOG_SEVERE, "Unable to load image!");
  update();
}

// The bytes are emptied before the lookup, so a missing resource leaves none, while an earlier
// picture and hash stay. With the default flag on, CanRemove() is false and the menu greys out
// "Remove Image".
void CAlphaPic::SetPicture(int resourceId, int size) {
  m_default = true;
  m_bytes.clear();
  std::unique_ptr<uint8_t[]> data;
  uint32_t length = 0;
  if (CPngResources::ThumbnailPng(resourceId, size, data, length)) m_bytes = ToBytes(data, length);
  if (!m_bytes.isEmpty() && !Decode(m_bytes)) LOG_VXMM(LOG_SEVERE, "Unable to load image!");
  update();
}

// Builds the filter in steps. Given extensions ".jpg;.png;" the patterns become "*.jpg;*.png;",
// and a first part such as "Images (*.jpg;*.png;)" turns into "Images (*.jpg *.png )". The last
// replacement drops the blank that a trailing semicolon leaves before the bracket.
QString CAlphaPic::ImageFilter() {
  const QString patterns = QString::fromLatin1(ImageExtensions).replace(QLatin1Char('.'), QStringLiteral("*."));
  // The table's filter reads "Description (patterns)|patterns||"; Qt takes
  // the first part with the patterns apart by blanks.
  const QString filter = FormatMsg(280, {patterns, patterns}).section(QLatin1Char('|'), 0, 0);
  QString spaced = filter;
  spaced.replace(QLatin1Char(';'), QLatin1Char(' '));
  return spaced.replace(QStringLiteral(" )"), QStringLiteral(")"));
}

void CAlphaPic::OnAddImage() {
  const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), ImageFilter());
  // A cancelled dialog returns an empty path, and the picture stays as it is.
  if (!path.isEmpty()) AddImageFile(path);
  update();
}

// Returns false both when no thumbnail could be made and when the thumbnail does not decode. The
// first case prompts the user, the second is only logged.
bool CAlphaPic::AddImageFile(const QString& path) {
  CImageHelper helper;
  std::unique_ptr<uint8_t[]> data;
  uint32_t length = 0;
  if (!helper.GetFileThumbnail(QFile::encodeName(path).toStdString(), kAddedSide, data, length,
                               CImageHelper::kFormatPng, kPngNoCompression)) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(281), path, true));
    update();
    return false;
  }
  // The picture shown stays until the new one has decoded.
  const QByteArray bytes = ToBytes(data, length);
  const bool decoded = Decode(bytes);
  // Decode has already replaced the picture and hash here, so the bytes and the flag follow only
  // on success and all four describe the same image.
  if (decoded) {
    m_bytes = bytes;
    m_default = false;
  } else {
    LOG_VXMM(LOG_SEVERE, "Unable to load image!");
  }
  update();
  return decoded;
}

// The null image sends the next paint to PaintEmpty and makes CanRemove() false. The hash goes
// back to 0, the value of a control that has never held a picture.
void CAlphaPic::RemoveImage() {
  m_bytes.clear();
  m_hash = 0;
  m_picture = QImage();
  update();
}

// The hand cursor marks the control as clickable. Read-only, it takes the cursor of its parent
// again.
void CAlphaPic::SetReadOnly(bool readOnly) {
  m_readOnly = readOnly;
  if (readOnly)
    unsetCursor();
  else
    setCursor(Qt::PointingHandCursor);
  update();
}

void CAlphaPic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Nothing is filled: Qt composites the control over whatever lies behind it.
  const QRect client = rect();
  if (m_picture.isNull()) return PaintEmpty(painter);
  const int width = client.width();
  const int height = client.height();
  QRect target(client.left() + (width - m_picture.width()) / 2, client.top(), m_picture.width(), 0);
  // Only a picture too large in either direction is scaled. A smaller one is drawn at its own
  // size, never enlarged.
  if (m_picture.width() > width || m_picture.height() > height) {
    int fitWidth = 0, fitHeight = 0;
    CDBFuncs::ScaleToFit(m_picture.width(), m_picture.height(), width, height, fitWidth, fitHeight);
    // Kept at the fitted size, so later paints only copy it.
    QImage fitted = m_picture.scaled(fitWidth, fitHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // From here on Picture() returns the reduced image, while Bytes() and Hash() still stand for
    // the full encoded one.
    if (!fitted.isNull()) m_picture = std::move(fitted);
    target = QRect(client.left() + (fitWidth < width ? (width - fitWidth) / 2 : 0), client.top(), fitWidth, 0);
  }
  // Read after the possible replacement above, so it is the fitted height. A fitted height of 24
  // in a control 48 high gives a top offset of (48 - 24) / 2 = 12.
  const int pictureHeight = m_picture.height();
  target.setTop(client.top() + (pictureHeight < height ? (height - pictureHeight) / 2 : 0));
  // QRect::setTop keeps the bottom edge and so changes the height, which is why the height is set
  // after it.
  target.setHeight(pictureHeight);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, m_picture);
}

// Stretches the placeholder over the whole control and, when editable, writes the hint near the
// top. A placeholder that could not be loaded stays null and is asked for again at the next empty
// paint.
void CAlphaPic::PaintEmpty(QPainter& painter) {
  if (m_placeholder.isNull()) m_placeholder = CPngResources::Picture(kPlaceholderId, kPlaceholderSide);
  const QRect client = rect();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!m_placeholder.isNull()) painter.drawImage(client, m_placeholder);
  if (m_readOnly) return;
  const QString hint = CMsg(279);
  painter.setPen(kHintColor);
  // A control narrower than the hint gets a smaller font, down to a readable size.
  QFont hintFont = font();
  QRect text = QFontMetrics(hintFont).boundingRect(client, Qt::AlignHCenter, hint);
  const int room = client.width() - 2 * kHintPadding;
  // Measures again after each step down. A control 48 wide leaves 48 - 2 * 3 = 42 pixels for the
  // text, and the font shrinks from 10 until the hint fits or reaches 7, where it may still be
  // wider than the room.
  while (text.width() > room && hintFont.pixelSize() > kSmallestHintPixels) {
    hintFont.setPixelSize(hintFont.pixelSize() - 1);
    text = QFontMetrics(hintFont).boundingRect(client, Qt::AlignHCenter, hint);
  }
  painter.setFont(hintFont);
  const int textHeight = text.height();
  text.moveLeft(client.left() + (client.width() - text.width()) / 2);
  text.moveTop(client.top() + textHeight / 4);
  painter.drawText(text, Qt::AlignHCenter, hint);
}

void CAlphaPic::contextMenuEvent(QContextMenuEvent* event) {
  if (m_readOnly) return QWidget::contextMenuEvent(event);
  QMenu menu(this);
  QAction* add = menu.addAction(MenuText("Add Image..."));
  QAction* remove = menu.addAction(MenuText("Remove Image"));
  remove->setEnabled(CanRemove());
  // exec() blocks until the menu closes and returns null when it is dismissed, which matches
  // neither action.
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == add) OnAddImage();
  if (chosen == remove) RemoveImage();
}

void CAlphaPic::mouseDoubleClickEvent(QMouseEvent* event) {
  if (m_readOnly) return QWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) OnAddImage();
}
