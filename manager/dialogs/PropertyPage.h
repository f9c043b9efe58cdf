#pragma once
// One page of a CPropertySheet. The sheet makes a page the first time it is
// shown (OnCreate builds its controls and reads its values); a page never
// shown is never made, so it writes nothing. GUI thread only.
#include <QString>
#include <QWidget>

class CPropertySheet;

class CPropertyPage : public QWidget {
  Q_OBJECT
public:
  explicit CPropertyPage(QWidget* parent = nullptr) : QWidget(parent) {}

  // Builds the controls and loads the values; called once, before the page first shows.
  virtual void OnCreate() {}
  // The page is about to be left (another page chosen, or OK): false keeps it
  // in front (the page has told the user why).
  virtual bool OnKillActive() { return true; }
  // The page came to the front (also the first time, after OnCreate).
  virtual void OnSetActive() {}
  // OK: writes the page's values; false stops OK with this page in front.
  virtual bool OnApply() { return true; }

  // The sheet that holds the page (null before it was added).
  CPropertySheet* Sheet() const { return m_sheet; }

private:
  friend class CPropertySheet;
  CPropertySheet* m_sheet = nullptr;
};
