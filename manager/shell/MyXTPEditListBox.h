#pragma once
// A list with a caption and a small toolbar above it: New appends an empty
// entry and selects it, Delete removes the selected one, Move Up and Move Down
// move it. Entries keep their item data (Qt::UserRole); they are never edited
// in place, so a host fills a new entry itself (NewItem). GUI thread only.
#include <QWidget>

class QLabel;
class QListWidget;
class QToolButton;

class CMyXTPEditListBox : public QWidget {
  Q_OBJECT
public:
  enum EButton { kNew, kDelete, kMoveUp, kMoveDown };

  explicit CMyXTPEditListBox(QWidget* parent = nullptr);
  ~CMyXTPEditListBox() override;

  void SetCaption(const QString& caption);
  QListWidget* List() const { return m_list; }
  // A toolbar button, for a host to hide it or change its text.
  QToolButton* Button(EButton button) const { return m_buttons[button]; }

  void NewItem();
  void DeleteItem();
  void MoveUp();
  void MoveDown();

Q_SIGNALS:
  // An empty entry was appended at `row` and selected.
  void ItemAdded(int row);

private:
  void Move(int step);
  void UpdateButtons();

  QLabel* m_caption;
  QListWidget* m_list;
  QToolButton* m_buttons[4];
};
