#pragma once
// The manager's menus as data: the menu bar, the tray menu and the drop-downs
// of the main toolbar, each a flat run of entries where a popup's entries lie
// between its kBegin and kEnd. Texts are English with '&' mnemonics and are
// shown through the translation context "menus". Any thread.
#include <QKeySequence>
#include <QString>

#include <span>

enum class EMenuEntry {
  kBegin,        // a popup: `text`
  kEnd,          // the end of the innermost popup
  kCommand,      // command `id`: `text`
  kSeparator,
  kPlaceholder,  // a list control's placeholder `id` (replaced when the popup shows)
  kControl,      // the frame's state button whose first command is `id`
};

struct CMenuEntry {
  EMenuEntry kind;
  int id;
  const char* text;
};

class CMenuTable {
public:
  static std::span<const CMenuEntry> MenuBar();
  static std::span<const CMenuEntry> TrayMenu();
  static std::span<const CMenuEntry> AddDropDown();
  static std::span<const CMenuEntry> PlayToDeviceDropDown();
  // The context menu of the item list's rows.
  static std::span<const CMenuEntry> ItemContextMenu();
  // The context menu of the devices view's rows.
  static std::span<const CMenuEntry> DevicesContextMenu();
  // The context menu of the renderer playlist's rows.
  static std::span<const CMenuEntry> PlaylistContextMenu();
  // The translated menu text of command `id` (its first menu entry); empty when no menu holds it.
  static QString MenuText(int id);
  // The translated text of a popup or command entry.
  static QString Text(const CMenuEntry& entry);
  // The keyboard shortcut of `id` (Delete, F1, F2, F3, F5); empty for others.
  static QKeySequence Shortcut(int id);
  static constexpr const char* kContext = "menus";
};
