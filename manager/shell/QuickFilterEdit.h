#pragma once
// The "Quick Filter" box of the main toolbar: the item list filters its rows
// by what is typed here. Escape clears it; Delete and the other editing keys
// stay with the text and never reach the window's shortcuts.
#include <QLineEdit>

class CQuickFilterEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit CQuickFilterEdit(QWidget* parent = nullptr);
  void Retranslate();

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};
