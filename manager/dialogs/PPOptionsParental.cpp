/*
 * Edits the names of the parental rating levels. OnCreate fills one field per level from the
 * loaded ratings, OnKillActive insists that none is empty, and OnApply compares each field with
 * the loaded name and stores those that differ. Array index i stands for level i + 1 throughout.
 */
#include "manager/dialogs/PPOptionsParental.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/db/DBConfig.h"
#include "core/db/DBParentalRatings.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"

namespace {
// The label of level 1 is text 48240 and that of level 7 is 48246.
constexpr int kFirstLabel = 48240;  // "G:" .. "CUSTOM2:"
constexpr int kEmptyName = 291;

// The loaded name of `level`, "" when there is none.
QString LoadedName(int level) {
  std::string name;
  return CDBParentalRatings::Get(level, name) ? QString::fromStdString(name) : QString();
}
}  // namespace

CPPOptionsParental::CPPOptionsParental(CPSOptions& sheet) : m_sheet(sheet) {}

void CPPOptionsParental::OnCreate() {
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < kLevels; ++i) {
    Names[i] = new QLineEdit(LoadedName(i + 1), this);
    grid->addWidget(new QLabel(CMsg(kFirstLabel + i), this), i, 0);
    grid->addWidget(Names[i], i, 1);
  }
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(kLevels, 1);
}

bool CPPOptionsParental::OnKillActive() {
  // Stops at the first empty name, which gets the focus.
  for (QLineEdit* name : Names) {
    if (!name->text().isEmpty()) continue;
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kEmptyName), QString(), true));
    name->setFocus();
    return false;
  }
  return true;
}

bool CPPOptionsParental::OnApply() {
  CDBConfig* config = CDBConfig::GetDB(false, false);
  if (!config || !config->IsOpen()) return true;
  for (int i = 0; i < kLevels; ++i) {
    const QString name = Names[i]->text();
    // Changing "Teen" to "TEEN" counts as no change and is not stored.
    if (name.compare(LoadedName(i + 1), Qt::CaseInsensitive) == 0) continue;
    config->SetParentalRating(i + 1, name.toStdString());
    m_sheet.ParentalNamesChanged = true;
  }
  return true;
}
