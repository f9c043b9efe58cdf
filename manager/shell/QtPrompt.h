#pragma once
// The prompt of the program: a Qt message box with the request's icon, texts,
// common buttons and command links, answering with the choice id.
#include "manager/shell/Prompt.h"

class CQtPrompt : public IPrompt {
public:
  int Ask(const CPromptRequest& request) override;
};
