#pragma once
// The top of the dialogs that bring their own picture widget: the picture at
// the left, a bold title over a wrapped explanation (both escaped) beside it.
// GUI thread.
class QString;
class QWidget;

class CPictureHeader {
public:
  // Lays out `picture` (a child of `header`) and the texts in `header`;
  // returns `header`.
  static QWidget* Arrange(QWidget* header, QWidget* picture, const QString& title, const QString& text);
};
