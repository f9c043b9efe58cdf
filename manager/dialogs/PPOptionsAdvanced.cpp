/*
 * Edits two stores on one page: the bits of Setting9 in the sheet's record, and values of the
 * configuration database such as the code page, the thumbnail size and the online services.
 * OnCreate loads them, OnKillActive checks the input and OnApply writes it. OnApply converts the
 * thumbnail size without a test of its own, so it counts on that check having passed.
 * OnlineFields, m_onlineValues and the table of OnlineServiceFields belong together by index.
 */
#include "manager/dialogs/PPOptionsAdvanced.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "core/db/DBConfig.h"
#include "core/info/ImageHelper.h"
#include "core/info/OnlineSettings.h"
#include "manager/dialogs/OnlineServiceFields.h"
#include "manager/dialogs/OptionsRange.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"

namespace {

struct SSwitch {
  int text;
  int bit;
};
// Row i belongs to Switches[i]. If kSwitchCount grew without a new row here, the extra switch
// would have text 0 and bit 0.
constexpr SSwitch kSwitches[CPPOptionsAdvanced::kSwitchCount] = {
    {48210, FOLDER_NO_METADATA_TITLE},   {48211, FOLDER_ONLINE_MUSIC},        {48212, FOLDER_NO_ALBUM_ART_FILES},
    {48213, FOLDER_EMBEDDED_SUBTITLES},  {48214, FOLDER_ONLINE_VIDEO},        {48215, FOLDER_NO_FRAME_THUMBNAILS},
    {48216, FOLDER_NO_EMBEDDED_METADATA}};

constexpr int kOnlineGroup = 45700;
constexpr int kBadAddress = 45713;

// The default address a field stands for while it is empty.
QString DefaultAddress(const char* name) {
  // A default-constructed settings object carries the built-in addresses, so they are not repeated
  // here.
  const COnlineSettings defaults;
  const std::string_view setting(name);
  if (setting == COnlineSettings::kTheMovieDBAddress) return QString::fromStdString(defaults.TheMovieDBAddress);
  if (setting == COnlineSettings::kRottenTomatoesAddress)
    return QString::fromStdString(defaults.RottenTomatoesAddress);
  if (setting == COnlineSettings::kAmazonAddress) return QString::fromStdString(defaults.AmazonAddress);
  // Keys and the remaining settings have no default to show, so their placeholder stays empty.
  return QString();
}

// Goes by the end of the setting's name, so a new address setting needs that ending to get the
// check in OnKillActive.
bool IsAddress(const char* name) { return std::string_view(name).ends_with("Address"); }

}  // namespace

CPPOptionsAdvanced::CPPOptionsAdvanced(CPSOptions& sheet) : m_sheet(sheet) {}

void CPPOptionsAdvanced::OnCreate() {
  bool whileStreaming = false;
  int codePage = 0;
  // Without an open configuration the page still appears, with false and 0 as starting values.
  if (CDBConfig* config = CDBConfig::GetDB(false, false); config && config->IsOpen()) {
    whileStreaming = config->GetUpdateFoldersWhileStreaming();
    codePage = config->GetDefaultCodepage();
  }
  auto* grid = new QGridLayout(this);
  const int setting9 = m_sheet.FolderSettings().Setting9;
  for (int i = 0; i < kSwitchCount; ++i) {
    Switches[i] = new QCheckBox(CMsg(kSwitches[i].text), this);
    Switches[i]->setChecked((setting9 & kSwitches[i].bit) != 0);
    grid->addWidget(Switches[i], i, 0, 1, 2);
  }
  UpdateWhileStreaming = new QCheckBox(CMsg(48217), this);
  UpdateWhileStreaming->setChecked(whileStreaming);
  CodePage = new QComboBox(this);
  CGUIFuncs::FillComboCodePages(CodePage);
  // findData gives -1 for a code page the list lacks, which leaves nothing selected.
  CodePage->setCurrentIndex(CodePage->findData(codePage));
  ThumbnailSize = new QLineEdit(QString::number(CImageHelper::ThumbnailSize()), this);
  ThumbnailSize->setMaximumWidth(70);
  grid->addWidget(UpdateWhileStreaming, kSwitchCount, 0, 1, 2);
  grid->addWidget(new QLabel(CMsg(48218), this), kSwitchCount + 1, 0);
  grid->addWidget(CodePage, kSwitchCount + 1, 1);
  grid->addWidget(new QLabel(CMsg(48219), this), kSwitchCount + 2, 0);
  grid->addWidget(ThumbnailSize, kSwitchCount + 2, 1, Qt::AlignLeft);
  grid->addWidget(MakeOnlineGroup(), kSwitchCount + 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(kSwitchCount + 4, 1);
}

QWidget* CPPOptionsAdvanced::MakeOnlineGroup() {
  auto* group = new QGroupBox(CMsg(kOnlineGroup), this);
  group->setObjectName(QStringLiteral("onlineServices"));
  auto* form = new QFormLayout(group);
  CDBConfig* config = CDBConfig::GetDB(false, false);
  for (const COnlineServiceField& field : OnlineServiceFields()) {
    const std::string value = config && config->IsOpen() ? config->GetOnlineSetting(field.name) : std::string();
    // Remembers the loaded value so that OnApply writes only what changed. Both lists are appended
    // to, so this method must run once per page or the indexes would no longer match the table.
    m_onlineValues.push_back(value);
    auto* edit = new QLineEdit(QString::fromStdString(value), group);
    edit->setObjectName(QString::fromLatin1(field.name));
    if (field.secret) edit->setEchoMode(QLineEdit::Password);
    // The default shows only while the field is empty and is never part of its text, so it is not
    // saved as a setting.
    edit->setPlaceholderText(DefaultAddress(field.name));
    OnlineFields.push_back(edit);
    form->addRow(CMsg(field.label), edit);
  }
  return group;
}

bool CPPOptionsAdvanced::OnKillActive() {
  if (!CheckWholeNumber(this, ThumbnailSize, kMinThumbnail, kMaxThumbnail)) return false;
  // The services are asked over HTTP(S) only.
  const auto fields = OnlineServiceFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const QString text = OnlineFields[i]->text().trimmed();
    if (!IsAddress(fields[i].name) || text.isEmpty() || text.startsWith(QLatin1String("https://")) ||
        text.startsWith(QLatin1String("http://")))
      continue;
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kBadAddress), text, true));
    OnlineFields[i]->setFocus();
    return false;
  }
  return true;
}

bool CPPOptionsAdvanced::OnApply() {
  int& setting9 = m_sheet.FolderSettings().Setting9;
  for (int i = 0; i < kSwitchCount; ++i) {
    // Touches only the bits named in kSwitches and leaves the rest of Setting9 alone. For a switch
    // whose bit is 4, clearing it turns 12 into 8.
    if (Switches[i]->isChecked())
      setting9 |= kSwitches[i].bit;
    else
      setting9 &= ~kSwitches[i].bit;
  }
  CDBConfig* config = CDBConfig::GetDB(false, false);
  // Setting9 is already in the sheet's record at this point, so the page still succeeds without
  // the configuration.
  if (!config || !config->IsOpen()) return true;
  config->SetUpdateFoldersWhileStreaming(UpdateWhileStreaming->isChecked());
  // No item matches a stored code page the list lacks: that value stays.
  if (CodePage->currentIndex() >= 0) config->SetDefaultCodepage(CodePage->currentData().toInt());
  const int size = ThumbnailSize->text().trimmed().toInt();
  // The size in use follows only when the configuration took the new one, so the two do not drift
  // apart.
  if (config->SetThumbnailSize(size)) CImageHelper::SetThumbnailSize(size);
  const auto fields = OnlineServiceFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string value = OnlineFields[i]->text().trimmed().toStdString();
    // The remembered value moves on only after a successful write, so a setting that failed is
    // tried again on the next apply.
    if (value != m_onlineValues[i] && config->SetOnlineSetting(fields[i].name, value)) m_onlineValues[i] = value;
  }
  return true;
}
