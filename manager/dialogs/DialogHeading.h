#pragma once
// The top of an editing dialog: its picture control on the left and the
// heading beside it, a bold title over a wrapped explanation (both escaped).
// GUI thread only.
#include <QWidget>

#include <cstdint>

class CAlphaPic;
class CDBItem;
class QLabel;

class CDialogHeading : public QWidget {
  Q_OBJECT
public:
  CDialogHeading(QWidget* parent, const QString& title, const QString& text);
  // The title and the text by their string-table numbers.
  CDialogHeading(QWidget* parent, int titleId, int textId);

  CAlphaPic* Picture() const { return m_picture; }
  QLabel* Text() const { return m_text; }
  void SetHeading(const QString& title, const QString& text);
  // The built-in picture `resourceId` at 48 pixels, read-only.
  void SetBuiltInPicture(int resourceId);
  // The thumbnail `thumbnailId` of the calling thread's library connection;
  // false (nothing changed) when it has none.
  bool SetThumbnail(int64_t thumbnailId);

  // The picture's hash when the dialog was built (RememberPicture).
  void RememberPicture();
  // Stores a picture the user changed into `item`: the old Thumbnails row is
  // deleted, ThumbnailID becomes a new row of the bytes (origin 1) or 0, and
  // the item's Files row follows. False (nothing done) when the picture is
  // unchanged or the built-in one.
  bool StoreChangedPicture(CDBItem& item);

private:
  CAlphaPic* m_picture;
  uint64_t m_hashAtStart = 0;
  QLabel* m_text;
};
