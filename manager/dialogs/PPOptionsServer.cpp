/*
 * Edits how the server presents itself and whom it lets in, along with its start type and the play
 * count display. OnCreate loads the values from the settings database and asks CDBFuncs for the
 * start type; OnKillActive checks the name, port and percentage, and OnApply stores them. Start
 * type changes and the registration button do not touch the database but run a command word
 * through the sheet's server object. ApplyEnableRules ties two combo boxes to the check boxes that
 * switch them on.
 */
#include "manager/dialogs/PPOptionsServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "manager/dialogs/OptionsRange.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/ServerProgram.h"
#include "manager/shell/WholeMatch.h"

namespace {
constexpr int kBadName = 646;
constexpr int kBadPort = 647;
constexpr int kAsterisk = 786;
constexpr int kPlayCount = 360;
constexpr int kMinPercent = 10;
constexpr int kMaxPercent = 100;
constexpr int kMaxPort = 65535;
}  // namespace

CPPOptionsServer::CPPOptionsServer(CPSOptions& sheet) : m_sheet(sheet) {}

void CPPOptionsServer::OnCreate() {
  CDBConfig* config = CDBConfig::GetDB(false, false);
  std::string name;
  // These values fill the page when the database is not open; OnApply then stores nothing.
  int port = 0;
  bool allow = true;
  int defaultParental = 0;
  bool onlyMac = false;
  int percent = 0;
  int showCounter = 0;
  if (config && config->IsOpen()) {
    config->GetServerNameAndPort(name, port);
    config->GetAllowConnection(allow, defaultParental);
    onlyMac = config->GetUseOnlyMAC();
    percent = config->GetPlayCountPercent();
    showCounter = config->GetShowPlayCounter();
  }
  Name = new QLineEdit(QString::fromStdString(name), this);
  Port = new QLineEdit(QString::number(port), this);
  AllowConnection = new QCheckBox(CMsg(48132), this);
  AllowConnection->setChecked(allow);
  SetDefaultRating = new QCheckBox(CMsg(48133), this);
  DefaultRating = new QComboBox(this);
  CGUIFuncs::FillComboParentalRatings(DefaultRating);
  // findData returns -1 when no entry carries the level, which leaves the combo without a
  // selection.
  DefaultRating->setCurrentIndex(DefaultRating->findData(defaultParental));
  // Level 0 means that no default rating is set, so the box is ticked for any other value.
  SetDefaultRating->setChecked(defaultParental != 0);
  UseOnlyMac = new QCheckBox(CMsg(48134), this);
  UseOnlyMac->setChecked(onlyMac);
  StartWithLogin = new QCheckBox(CMsg(48135), this);
  StartWithLogin->setChecked(CDBFuncs::GetServiceStartupType() == CDBFuncs::kServiceAutoStart);
  Percent = new QLineEdit(QString::number(percent), this);
  Percent->setMaximumWidth(60);
  ShowPlayCount = new QCheckBox(CMsg(48137), this);
  PlayCountStyle = new QComboBox(this);
  PlayCountStyle->addItem(CMsg(kAsterisk));
  PlayCountStyle->addItem(CMsg(kPlayCount));
  // The stored number joins the switch and the style: 0 hides the count, 1 is the asterisk and 2
  // the play count. Anything outside 1..2 is shown as switched off, with the first style
  // preselected.
  const bool showing = showCounter >= 1 && showCounter <= PlayCountStyle->count();
  PlayCountStyle->setCurrentIndex(showing ? showCounter - 1 : 0);
  ShowPlayCount->setChecked(showing);
  auto* registerService = new QPushButton(CMsg(48138), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(CMsg(48130), this), 0, 0);
  grid->addWidget(Name, 0, 1);
  grid->addWidget(new QLabel(CMsg(48131), this), 1, 0);
  grid->addWidget(Port, 1, 1);
  grid->addWidget(AllowConnection, 2, 0, 1, 2);
  grid->addWidget(SetDefaultRating, 3, 0);
  grid->addWidget(DefaultRating, 3, 1);
  grid->addWidget(UseOnlyMac, 4, 0, 1, 2);
  grid->addWidget(StartWithLogin, 5, 0, 1, 2);
  grid->addWidget(new QLabel(CMsg(48136), this), 6, 0);
  grid->addWidget(Percent, 6, 1, Qt::AlignLeft);
  grid->addWidget(ShowPlayCount, 7, 0);
  grid->addWidget(PlayCountStyle, 7, 1);
  grid->addWidget(registerService, 8, 0, Qt::AlignLeft);
  grid->setRowStretch(9, 1);
  grid->setColumnStretch(1, 1);

  connect(SetDefaultRating, &QCheckBox::clicked, this, &CPPOptionsServer::ApplyEnableRules);
  connect(ShowPlayCount, &QCheckBox::clicked, this, &CPPOptionsServer::ApplyEnableRules);
  connect(registerService, &QPushButton::clicked, this, &CPPOptionsServer::OnRegisterService);
  // The connections above react only to clicks, so the loaded state has to be applied once by
  // hand.
  ApplyEnableRules();
}

void CPPOptionsServer::ApplyEnableRules() {
  DefaultRating->setEnabled(SetDefaultRating->isChecked());
  PlayCountStyle->setEnabled(ShowPlayCount->isChecked());
}

// Checks the fields from top to bottom and stops at the first bad one, so that a single message
// appears.
bool CPPOptionsServer::OnKillActive() {
  if (!MatchesWhole(kNamePattern, Name->text())) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kBadName), QString(), true));
    Name->setFocus();
    return false;
  }
  // Ports above 65535 cannot be served, so they count as out of bounds too.
  if (!MatchesWhole(kPortPattern, Port->text()) || Port->text().toInt() > kMaxPort) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kBadPort), QString(), true));
    Port->setFocus();
    return false;
  }
  // Accepts 10 to 100; the shared check gets the field as well as the bounds.
  return CheckWholeNumber(this, Percent, kMinPercent, kMaxPercent);
}

bool CPPOptionsServer::OnApply() {
  CDBConfig* config = CDBConfig::GetDB(false, false);
  // Without an open database the start type is left alone too, because this return comes before
  // it.
  if (!config || !config->IsOpen()) return true;
  config->SetServerNameAndPort(Name->text().toStdString(), Port->text().toInt());
  // A cleared box stores level 0, whatever the disabled combo still shows.
  config->SetAllowConnection(AllowConnection->isChecked(),
                             SetDefaultRating->isChecked() ? DefaultRating->currentData().toInt() : 0);
  config->SetUseOnlyMAC(UseOnlyMac->isChecked());
  // Read afresh, so a command runs only when the box and the current type disagree. With the box
  // cleared, any type other than demand start, not just automatic start, leads to "setrunmanual".
  const int32_t startType = CDBFuncs::GetServiceStartupType();
  if (StartWithLogin->isChecked() && startType != CDBFuncs::kServiceAutoStart)
    m_sheet.Server().RunWord(QStringLiteral("setrunauto"));
  else if (!StartWithLogin->isChecked() && startType != CDBFuncs::kServiceDemandStart)
    m_sheet.Server().RunWord(QStringLiteral("setrunmanual"));
  config->SetPlayCountPercent(Percent->text().toInt());
  // The reverse of the mapping in OnCreate: index 1, the play count, is stored as 2, and a cleared
  // box as 0.
  config->SetShowPlayCounter(ShowPlayCount->isChecked() ? PlayCountStyle->currentIndex() + 1 : 0);
  return true;
}

// Acts on the click, without waiting for OnApply. The wait cursor must be restored once for each
// time it is set, as Qt keeps override cursors on a stack.
void CPPOptionsServer::OnRegisterService() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_sheet.Server().RunWord(QStringLiteral("update"));
  QApplication::restoreOverrideCursor();
}
