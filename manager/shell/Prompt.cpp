/*
 * Fills in two stock request shapes and picks the prompt object that answers. The replacement
 * pointer is shared by the whole process.
 */
#include "manager/shell/Prompt.h"

#include <atomic>

#include "manager/shell/QtPrompt.h"

namespace {

std::atomic<IPrompt*> g_prompt{nullptr};

}  // namespace

CPromptRequest CPromptRequest::Error(QWidget* parent, const QString& instruction, const QString& content,
                                     bool allowCancel) {
  CPromptRequest request;
  request.parent = parent;
  request.mainInstruction = instruction;
  request.content = content;
  request.mainIcon = vxm::prompt::kIconError;
  request.commonButtons = vxm::prompt::kButtonOk;
  request.allowCancel = allowCancel;
  return request;
}

CPromptRequest CPromptRequest::MessageBox(QWidget* parent, const QString& text, int icon, int buttons) {
  CPromptRequest request;
  request.parent = parent;
  request.mainInstruction = text;
  request.mainIcon = icon;
  request.commonButtons = buttons;
  // Yes|No (0x06) has no Cancel and is not a lone OK, so the user must choose one of the two.
  request.allowCancel = (buttons & vxm::prompt::kButtonCancel) || buttons == vxm::prompt::kButtonOk;
  return request;
}

IPrompt& ThePrompt() {
  // Built on the first call, even when a replacement is set, so the fallback is there once the
  // pointer is null again.
  static CQtPrompt qtPrompt;
  IPrompt* prompt = g_prompt.load();
  return prompt ? *prompt : qtPrompt;
}

IPrompt* SetPrompt(IPrompt* prompt) {
  IPrompt* previous = g_prompt.exchange(prompt);
  return previous;
}
