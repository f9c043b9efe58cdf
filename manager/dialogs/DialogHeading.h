#pragma once
// The header of the editing dialogs: a picture at the top left and a bold
// title over a wrapped explanation beside it. GUI thread.
#include <QWidget>

class CAlphaPic;
class QLabel;

class CDialogHeading : public QWidget {
  Q_OBJECT
public:
  // `titleId` and `textId` are string-table texts; the picture starts empty.
  CDialogHeading(QWidget* parent, int titleId, int textId);

  CAlphaPic* Picture() const { return m_picture; }
  QLabel* Text() const { return m_text; }

private:
  CAlphaPic* m_picture;
  QLabel* m_text;
};
