#pragma once
// The "Title:" and "Description:" rows that open the folder dialogs' fields.
// GUI thread.
class CDBItemFolder;
class QGridLayout;
class QLineEdit;
class QWidget;

class CTitleFields {
public:
  // Makes the two line edits, children of `owner`, and returns a grid with
  // them and their labels in rows 0 and 1 (label column 0, edit column 1).
  static QGridLayout* Make(QWidget* owner, QLineEdit*& title, QLineEdit*& description);
  // Shows the folder's title (the new-folder title when it has none) and
  // its description.
  static void Show(const CDBItemFolder& folder, QLineEdit* title, QLineEdit* description);
};
