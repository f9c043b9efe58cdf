#pragma once
// Control texts of the manager's dialogs (labels, check boxes, buttons) live in
// the string table under kLabelBase + the dialog's resource number * 100 + n,
// apart from the numbered texts of the design.
namespace vxm::dialog {

inline constexpr int kLabelBase = 100000;
constexpr int Label(int dialogId, int n) { return kLabelBase + dialogId * 100 + n; }

}  // namespace vxm::dialog
