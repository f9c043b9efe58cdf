#pragma once
// Every question, message box and task dialog of the manager goes through
// one prompt, which answers with the designed choice id: a common button
// (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7, ...) or a command link (101, 102 ...).
// The program's prompt shows Qt dialogs (CQtPrompt); tests put a scripted one
// in its place. GUI thread only.
#include <QString>

#include <memory>
#include <vector>

class QWidget;

namespace vxm::prompt {

// Choice ids.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
inline constexpr int kIdClose = 8;
inline constexpr int kFirstLinkId = 101;

// Common buttons, combined as flags.
inline constexpr int kButtonOk = 0x01;
inline constexpr int kButtonYes = 0x02;
inline constexpr int kButtonNo = 0x04;
inline constexpr int kButtonCancel = 0x08;
inline constexpr int kButtonRetry = 0x10;
inline constexpr int kButtonClose = 0x20;

// Main icons.
inline constexpr int kIconNone = 0;
inline constexpr int kIconWarning = 0xFFFF;
inline constexpr int kIconError = 0xFFFE;
inline constexpr int kIconInformation = 0xFFFD;
inline constexpr int kIconShield = 0xFFFC;
inline constexpr int kIconQuestion = 0xFFFB;  // the main icon of the manager's questions

}  // namespace vxm::prompt

// A command link: its id and its text, title and note split at the first line break.
struct CPromptLink {
  int id = 0;
  QString text;
};

struct CPromptRequest {
  QWidget* parent = nullptr;      // the owner window, or none
  QString windowTitle;            // empty: the program's name
  QString mainInstruction;
  QString content;
  int mainIcon = vxm::prompt::kIconNone;
  int commonButtons = 0;          // vxm::prompt::kButton* flags
  std::vector<CPromptLink> links;
  int defaultId = 0;              // 0: the first button
  bool allowCancel = false;       // Escape and the close button give IDCANCEL

  // An error task dialog: error icon, one OK button.
  static CPromptRequest Error(QWidget* parent, const QString& instruction, const QString& content, bool allowCancel);
  // A message box: `text` with `icon` and `buttons`; Escape cancels where a
  // Cancel or a single OK button allows it.
  static CPromptRequest MessageBox(QWidget* parent, const QString& text, int icon, int buttons);
};

class IPrompt {
public:
  virtual ~IPrompt() = default;
  // Shows the request modally and returns the choice id.
  virtual int Ask(const CPromptRequest& request) = 0;
};

// The process's prompt: a CQtPrompt unless another was put in its place.
IPrompt& ThePrompt();
// Puts `prompt` (not owned; null: the Qt prompt again) in place; returns the previous one.
IPrompt* SetPrompt(IPrompt* prompt);
