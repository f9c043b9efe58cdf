#pragma once
// The top of the editing dialogs: the picture control at the left and a bold
// title over a wrapped explanation. GUI thread.
#include <QWidget>

class CAlphaPic;
class QLabel;

class CDialogHeader : public QWidget {
  Q_OBJECT
public:
  CDialogHeader(QWidget* parent, const QString& title, const QString& text);

  CAlphaPic* Picture() const { return m_picture; }
  QLabel* Heading() const { return m_heading; }

private:
  CAlphaPic* m_picture;
  QLabel* m_heading;
};
