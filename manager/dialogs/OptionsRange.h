#pragma once
// The range check of the pages' number edits: true when `edit` holds a whole
// number from `minimum` to `maximum`; otherwise the range message through the
// prompt, the edit takes the focus and false. GUI thread only.
#include <QString>

class QLineEdit;
class QWidget;

bool CheckWholeNumber(QWidget* page, QLineEdit* edit, int minimum, int maximum);
