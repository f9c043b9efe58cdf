#pragma once
// Base of the manager's resizable dialogs. Qt layouts keep the controls in
// place while the dialog changes size; this class adds the program's icon, a
// size grip, and a placement kept between runs: Qt's geometry blob (position,
// size, maximised state) under "Vexmira_WindowPlacement" of the dialog's own
// section of the manager's profile ("DlgEdit", "DlgIncompatibleFiles", ...).
//
// A derived dialog builds its controls and layout in its constructor and then
// calls AutoLoadPlacement(section) (CDlgEdit is the smallest example). The
// placement is written back under that section whenever the dialog closes
// (OK, Cancel, Escape, the close button); a missing or unreadable value leaves
// the dialog where Qt puts it (centred over its owner). Controls that should
// not grow vertically say so in their size policies, or the layout takes
// QLayout::SetMinAndMaxSize.
// A dialog made with `sizable` false keeps its layout's size; its position is
// still stored and restored. GUI thread only.
#include <QDialog>
#include <QString>

class CMyXTResizeDialog : public QDialog {
  Q_OBJECT
public:
  explicit CMyXTResizeDialog(QWidget* parent = nullptr, bool sizable = true);
  ~CMyXTResizeDialog() override;

  // The section the placement is saved under when the dialog closes; empty: none.
  const QString& PlacementSection() const { return m_section; }
  void SetPlacementSection(const QString& section) { m_section = section; }

  // Applies the placement stored under `section`; false (the dialog left where
  // its owner puts it) when none is stored or it cannot be applied.
  bool LoadPlacement(const QString& section);
  // Remembers `section` as the placement section, then LoadPlacement(section).
  bool AutoLoadPlacement(const QString& section);
  // Writes the dialog's placement under `section`.
  bool SavePlacement(const QString& section);

  void done(int result) override;

private:
  void ApplySizing();

  QString m_section;
  bool m_sizable;
};
