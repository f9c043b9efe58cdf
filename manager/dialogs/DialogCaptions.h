#pragma once
// Captions of the manager's dialogs and pages live in the string table under
// kCaptionBase + the dialog's resource number, apart from the numbered texts.
namespace vxm::dialog {

inline constexpr int kCaptionBase = 40000;
constexpr int Caption(int dialogId) { return kCaptionBase + dialogId; }

}  // namespace vxm::dialog
