#pragma once
// Window services the manager's dialogs share: the help pages, embedding a
// page sheet over a dialog's placeholder, and bringing a window to the front.
// GUI thread.
#include <QString>

class QTabWidget;
class QWidget;

// The title of the manager's own windows and boxes.
inline QString ProgramTitle() { return QStringLiteral("Vexmira Media"); }

// Opens the help page of `context` (help/<context>.html beside the program)
// with the desktop's opener; nothing when there is no such page. When nothing
// opens it, an error box says where the page is.
void ShowHelp(int context);
// Puts `sheet` where the dialog's placeholder (the child named
// "sheetPlaceholder") is, taking its place in the layout; nothing without one.
void PlacePropertySheet(QWidget* dialog, QTabWidget* sheet);
// Puts `sheet` over `placeholder`; an error prompt when there is no sheet.
void FitPropertySheet(QWidget* dialog, QTabWidget* sheet, QWidget* placeholder);
// Shows the window normally when minimised, raises and activates it.
void BringWindowToFront(QWidget* window);
