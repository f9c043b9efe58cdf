#pragma once
// The manager's picture control: one picture kept as its encoded bytes (as the
// library stores pictures) and as a decoded QImage, drawn centred and shrunk
// to fit over the colour behind the control. Empty, it draws a placeholder;
// editable (not read-only), it also shows a hint, takes "Add Image..." and
// "Remove Image" from its context menu and opens a file dialog on a double
// click. The host reads Bytes() when it saves and compares Hash() (FNV-1a of
// the bytes of the last picture that decoded) with the one it started from.
// Pictures are made by the core's image helper and decoded once. GUI thread.
#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <cstdint>

class CAlphaPic : public QWidget {
  Q_OBJECT
public:
  // Menu commands.
  static constexpr int kAddImage = 32815;
  static constexpr int kRemoveImage = 32816;

  explicit CAlphaPic(QWidget* parent = nullptr);
  ~CAlphaPic() override;

  // Stores a copy of the encoded bytes and decodes them (format by content).
  // Success sets the hash; bytes that do not decode are kept, the picture and
  // the hash stay (logged). No bytes: only the bytes are emptied. The default
  // flag goes off.
  void SetPicture(const QByteArray& bytes);
  // The built-in picture `resourceId` fitted into a `size` square, as PNG
  // bytes; nothing stored when it is missing. The default flag goes on.
  void SetPicture(int resourceId, int size);

  // Asks for a picture file and adds it (AddImageFile).
  void OnAddImage();
  // Makes a 128-pixel PNG thumbnail of `path` and shows it. Bytes, picture and
  // hash change together, only when the thumbnail was made and decodes; a file
  // that cannot be made into one gives the error prompt, keeping them all.
  bool AddImageFile(const QString& path);
  // Empties bytes, picture and hash (0); the default flag stays.
  void RemoveImage();

  void SetReadOnly(bool readOnly);
  bool ReadOnly() const { return m_readOnly; }
  const QByteArray& Bytes() const { return m_bytes; }
  const QImage& Picture() const { return m_picture; }
  uint64_t Hash() const { return m_hash; }
  bool IsDefaultPicture() const { return m_default; }
  // Whether "Remove Image" is offered: a picture that is not the default one.
  bool CanRemove() const { return !m_default && !m_picture.isNull(); }

  // The file dialog's filter: the library's picture extensions.
  static QString ImageFilter();

  QSize sizeHint() const override { return QSize(48, 48); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  // Decodes `bytes` into the picture and sets their hash; false, both kept, when they do not decode.
  bool Decode(const QByteArray& bytes);
  void PaintEmpty(QPainter& painter);

  QByteArray m_bytes;
  bool m_readOnly = true;
  QImage m_picture;
  QImage m_placeholder;  // made on the first empty paint
  bool m_default = false;
  uint64_t m_hash = 0;
};
