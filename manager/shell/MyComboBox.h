#pragma once
// A combo box whose drop-down list is as wide as its widest item (never
// narrower than the box), so long entries are read in full. GUI thread only.
#include <QComboBox>

class CMyComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit CMyComboBox(QWidget* parent = nullptr);
  ~CMyComboBox() override;

  // The widest item's text plus an average character, two frame edges and a
  // vertical scroll bar; an empty box gets the edges and the scroll bar.
  int DropDownWidth() const;

  void showPopup() override;
};
