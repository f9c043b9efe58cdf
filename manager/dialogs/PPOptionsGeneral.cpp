/*
 * Edits the start, window, tray and theme preferences, which live in the profile, except that
 * starting with login is the presence of an autostart entry. OnCreate reads the current state and
 * OnApply writes it back, but some actions do not wait for that: choosing a theme shows it at
 * once, and the two reset buttons delete their profile sections immediately. The resets also set
 * LayoutReset or ColumnsReset on the sheet. ApplyTrayRule keeps closing to the tray tied to an
 * icon that is always shown.
 */
#include "manager/dialogs/PPOptionsGeneral.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "manager/dialogs/PSOptions.h"
#include "manager/shell/AutostartEntry.h"
#include "manager/shell/ColorTheme.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/player/VexmiraMediaPlayerView.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

namespace keys = vxm::settings;
constexpr int kDefaultTheme = 782;
// Theme 1 has text 48112 and theme 9 has 48120, hence the "- 1" where the names are added.
constexpr int kFirstThemeName = 48112;  // themes 1..9

QString Section() { return QString::fromLatin1(keys::kSection); }
int Read(const keys::CIntSetting& s) { return CProfile::GetInt(Section(), QString::fromLatin1(s.key), s.defaultValue); }
void Write(const keys::CIntSetting& s, int value) { CProfile::WriteInt(Section(), QString::fromLatin1(s.key), value); }

QCheckBox* Box(int textId, int checked, QWidget* parent) {
  auto* box = new QCheckBox(CMsg(textId), parent);
  box->setChecked(checked != 0);
  return box;
}

}  // namespace

CPPOptionsGeneral::CPPOptionsGeneral(CPSOptions& sheet) : m_sheet(sheet) {}

void CPPOptionsGeneral::OnCreate() {
  StartWithLogin = Box(48101, CAutostartEntry::IsInstalled(), this);
  ShowSplash = Box(48102, Read(keys::kShowSplashWhileLoading), this);
  StartMinimized = Box(48103, Read(keys::kStartMinimized), this);
  MinimizeOnClose = Box(48104, Read(keys::kMinimizeOnClose), this);
  MinimizeToTray = Box(48105, Read(keys::kMinimizeToSystemTray), this);
  AlwaysShowTray = Box(48106, Read(keys::kAlwaysShowTrayIcon), this);
  CheckForUpdates = Box(48107, Read(keys::kCheckForUpdates), this);
  LockLayout = Box(48109, Read(keys::kLockCurrentLayout), this);
  Theme = new QComboBox(this);
  Theme->addItem(CMsg(kDefaultTheme));
  // The default theme sits at index 0 and theme n at index n, so the combo index can be previewed
  // and stored as the theme number without a mapping.
  for (int theme = 1; theme < CColorTheme::kThemeCount; ++theme) Theme->addItem(CMsg(kFirstThemeName + theme - 1));
  // Normalize stands between the stored number and the combo, whose indexes end at kThemeCount -
  // 1.
  Theme->setCurrentIndex(CColorTheme::Normalize(Read(keys::kColorTheme)));
  auto* resetLayout = new QPushButton(CMsg(48110), this);
  auto* resetColumns = new QPushButton(CMsg(48111), this);

  auto* grid = new QGridLayout(this);
  int row = 0;
  for (QCheckBox* box : {StartWithLogin, ShowSplash, StartMinimized, MinimizeOnClose, MinimizeToTray, AlwaysShowTray,
                         CheckForUpdates})
    grid->addWidget(box, row++, 0, 1, 3);
  grid->addWidget(new QLabel(CMsg(48108), this), row, 0);
  grid->addWidget(Theme, row++, 1);
  grid->addWidget(LockLayout, row++, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(resetLayout);
  buttons->addWidget(resetColumns);
  buttons->addStretch(1);
  grid->addLayout(buttons, row++, 0, 1, 3);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(2, 1);

  // clicked fires for the user's clicks and not for setChecked, so the starting state needs the
  // separate ApplyTrayRule call at the end.
  connect(AlwaysShowTray, &QCheckBox::clicked, this, &CPPOptionsGeneral::ApplyTrayRule);
  connect(Theme, &QComboBox::activated, this, [this](int index) {
    // The main window changes the theme when it is the sheet's parent; under any other parent, or
    // none, the theme is applied directly.
    if (auto* frame = qobject_cast<CMainFrame*>(m_sheet.parentWidget()))
      frame->SetColorTheme(index);
    else
      CColorTheme::Apply(index);
  });
  connect(resetLayout, &QPushButton::clicked, this, &CPPOptionsGeneral::OnResetLayout);
  connect(resetColumns, &QPushButton::clicked, this, &CPPOptionsGeneral::OnResetColumns);
  ApplyTrayRule();
}

// Without a permanent tray icon, minimizing on close is cleared and disabled. Ticking the icon
// again enables the box but does not bring back its earlier tick.
void CPPOptionsGeneral::ApplyTrayRule() {
  const bool tray = AlwaysShowTray->isChecked();
  if (!tray) MinimizeOnClose->setChecked(false);
  MinimizeOnClose->setEnabled(tray);
}

// The saved layouts are deleted on the click, so cancelling the sheet afterwards does not restore
// them.
void CPPOptionsGeneral::OnResetLayout() {
  m_sheet.LayoutReset = true;
  CProfile::DeleteSection(QString::fromLatin1(keys::kLayoutsSection));
}

void CPPOptionsGeneral::OnResetColumns() {
  m_sheet.ColumnsReset = true;
  CProfile::DeleteSection(QString::fromLatin1(keys::kMainViewSection));
  CProfile::DeleteSection(QString::fromLatin1(keys::kPlayerViewSection));
  // The views show the default widths at once (and keep them: their next resize stores these).
  if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance()) {
    // qobject_cast gives null for a missing view or one of another class, and that view is then
    // skipped.
    if (auto* items = qobject_cast<CVexmiraMediaView*>(app->ItemView.data())) items->SetDefaultColumnWidths();
    if (auto* playlist = qobject_cast<CVexmiraMediaPlayerView*>(app->PlaylistView.data()))
      playlist->SetDefaultColumnWidths();
  }
}

bool CPPOptionsGeneral::OnApply() {
  // Start with login: the autostart entry replaces the per-user Run value.
  if (StartWithLogin->isChecked()) {
    // The application object's own idea of its path comes first; the path of the running
    // executable serves when there is no such object.
    const QString program = CVexmiraMediaApp::Instance() ? CVexmiraMediaApp::Instance()->ProgramPath()
                                                         : QCoreApplication::applicationFilePath();
    CAutostartEntry::Install(program);
  } else {
    CAutostartEntry::Remove();
  }
  Write(keys::kStartMinimized, StartMinimized->isChecked());
  Write(keys::kMinimizeToSystemTray, MinimizeToTray->isChecked());
  Write(keys::kMinimizeOnClose, MinimizeOnClose->isChecked());
  Write(keys::kAlwaysShowTrayIcon, AlwaysShowTray->isChecked());
  Write(keys::kCheckForUpdates, CheckForUpdates->isChecked());
  Write(keys::kShowSplashWhileLoading, ShowSplash->isChecked());
  // This makes the previewed theme lasting; until here the choice was only shown.
  Write(keys::kColorTheme, Theme->currentIndex());
  Write(keys::kLockCurrentLayout, LockLayout->isChecked());
  return true;
}
