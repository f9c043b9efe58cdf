#include "manager/dialogs/PSOptions.h"

#include <QLabel>
#include <QVBoxLayout>

#include <map>

#include "core/db/DBConfig.h"
#include "core/scan/FolderUpdateSettings.h"
#include "kit/LogManager.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/PropertyPage.h"
#include "manager/shell/Msg.h"

namespace {

struct SPageInfo {
  uint32_t bit;
  int dialogId;  // its caption is vxm::dialog::Caption(dialogId)
};
constexpr SPageInfo kPages[] = {{CPSOptions::kGeneral, 149},       {CPSOptions::kServer, 150},
                                {CPSOptions::kAddFiles, 184},      {CPSOptions::kTranscoding, 197},
                                {CPSOptions::kFileLocations, 153}, {CPSOptions::kAdvanced, 718},
                                {CPSOptions::kDefaults, 751},      {CPSOptions::kParental, 813}};

// A page whose controls are not there yet: its caption as a heading.
class CPlaceholderPage : public CPropertyPage {
public:
  explicit CPlaceholderPage(QString caption) : m_caption(std::move(caption)) {}
  void OnCreate() override {
    auto* heading = new QLabel(QStringLiteral("<b>%1</b>").arg(m_caption.toHtmlEscaped()), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addStretch(1);
  }

private:
  QString m_caption;
};

// The factories put in place of the placeholders; GUI thread, like the sheets.
std::map<uint32_t, CPSOptions::OptionsPageFactory>& Factories() {
  static std::map<uint32_t, CPSOptions::OptionsPageFactory> factories;
  return factories;
}

}  // namespace

void CPSOptions::SetPageFactory(uint32_t bit, OptionsPageFactory factory) {
  if (factory)
    Factories()[bit] = std::move(factory);
  else
    Factories().erase(bit);
}

QString CPSOptions::PageCaptionOf(uint32_t bit) {
  for (const SPageInfo& page : kPages)
    if (page.bit == bit) return CMsg(vxm::dialog::Caption(page.dialogId));
  return QString();
}

CPSOptions::CPSOptions(const QString& caption, QWidget* parent, uint32_t pageMask)
    : CPropertySheet(caption, parent), m_mask(pageMask), m_folderSettings(vxm::ReadFolderUpdateSettings(false)) {
  SetHelpContext(kHelpContext);
  for (const SPageInfo& info : kPages) {
    if (!(pageMask & info.bit)) continue;
    const QString title = PageCaptionOf(info.bit);
    const auto found = Factories().find(info.bit);
    OptionsPageFactory factory = found != Factories().end() ? found->second : OptionsPageFactory();
    AddPage(title, [this, factory, title]() -> CPropertyPage* {
      return factory ? factory(*this) : new CPlaceholderPage(title);
    });
  }
}

bool CPSOptions::OnApplied() {
  CDBConfig* config = CDBConfig::GetDB(false, false);
  if (!config || !config->IsOpen() || !config->SetUpdateFolderSettings(m_folderSettings))
    LOG_VXMM(LOG_SEVERE, "Failed to store the folder update settings");
  return true;
}
