#pragma once
// "Language": one item 28416 + i per selectable language, captioned with the
// language's own name; the language in use is checked (by the frame's rule).
#include "manager/shell/ListControl.h"

class CLanguageSupport;

class CControlLanguageList : public CListControl {
  Q_OBJECT
public:
  CControlLanguageList(CCommandRegistry& registry, QMenu* menu, QAction* placeholder, CLanguageSupport* language);

protected:
  void AddItems() override;

private:
  CLanguageSupport* m_language;
};
