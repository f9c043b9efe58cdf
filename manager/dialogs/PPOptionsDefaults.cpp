/*
 * Lets the user pick the double-click action, the first online video engine and the language
 * priority, and keeps them in two stores: the double-click choice in the profile, the other two in
 * the settings database. OnCreate fills the fields from both, OnKillActive refuses a malformed
 * language list, and OnApply writes the fields back. The combo boxes carry no item data, so the
 * index of an entry is the stored value.
 */
#include "manager/dialogs/PPOptionsDefaults.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/db/DBConfig.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/WholeMatch.h"

namespace {
// The order fixes the stored numbers: text 749 stands at index 2, so choosing it stores 2.
constexpr int kDoubleClickTexts[] = {747, 748, 749, 750};
constexpr int kEngineTexts[] = {48233, 48234, 48235};
constexpr int kDefaultEngine = 2;
constexpr int kBadLanguages = 298;
constexpr int kLanguageHelp = 775;

QString Section() { return QString::fromLatin1(vxm::settings::kSection); }
QString Key() { return QString::fromLatin1(vxm::settings::kDefaultDoubleClick.key); }
}  // namespace

void CPPOptionsDefaults::OnCreate() {
  DoubleClick = new QComboBox(this);
  for (const int text : kDoubleClickTexts) DoubleClick->addItem(CMsg(text));
  const int doubleClick = CProfile::GetInt(Section(), Key(), vxm::settings::kDefaultDoubleClick.defaultValue);
  DoubleClick->setCurrentIndex(doubleClick >= 0 && doubleClick < DoubleClick->count() ? doubleClick : 0);
  Engine = new QComboBox(this);
  for (const int text : kEngineTexts) Engine->addItem(CMsg(text));
  int engine = kDefaultEngine;
  std::string languages;
  if (CDBConfig* config = CDBConfig::GetDB(false, false); config && config->IsOpen()) {
    engine = config->GetDefaultOnlineVideoEngine();
    languages = config->GetTheMovieDBLanguage();
  }
  // With a closed database engine still holds kDefaultEngine; a stored number outside 0..2 falls
  // back to it as well.
  Engine->setCurrentIndex(engine >= 0 && engine < Engine->count() ? engine : kDefaultEngine);
  Languages = new QLineEdit(QString::fromStdString(languages), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(CMsg(48230), this), 0, 0);
  grid->addWidget(DoubleClick, 0, 1);
  grid->addWidget(new QLabel(CMsg(48231), this), 1, 0);
  grid->addWidget(Engine, 1, 1);
  grid->addWidget(new QLabel(CMsg(48232), this), 2, 0);
  grid->addWidget(Languages, 2, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(3, 1);
}

bool CPPOptionsDefaults::OnKillActive() {
  // An empty list passes; "en,de" passes as "en," followed by "de".
  if (MatchesWhole(kLanguagePattern, Languages->text())) return true;
  ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kBadLanguages), CMsg(kLanguageHelp), true));
  Languages->setFocus();
  return false;
}

bool CPPOptionsDefaults::OnApply() {
  // Written even when the database is closed, as the profile does not depend on it.
  CProfile::WriteInt(Section(), Key(), DoubleClick->currentIndex());
  CDBConfig* config = CDBConfig::GetDB(false, false);
  if (!config || !config->IsOpen()) return true;
  config->SetDefaultOnlineVideoEngine(Engine->currentIndex());
  config->SetTheMovieDBLanguage(Languages->text().toStdString());
  return true;
}
