#include "manager/dialogs/PSOptions.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/db/DBConfig.h"
#include "core/scan/FolderUpdateSettings.h"
#include "kit/LogManager.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/dialogs/PropertyPage.h"
#include "manager/shell/Msg.h"

namespace {

struct SPageInfo {
  uint32_t bit;
  int dialogId;                        // its caption is vxm::dialog::Caption(dialogId)
  CPropertyPage* (*make)(CPSOptions&);  // null: the placeholder
};
constexpr SPageInfo kPages[] = {
    {CPSOptions::kGeneral, 149, nullptr},       {CPSOptions::kServer, 150, nullptr},
    {CPSOptions::kAddFiles, 184, nullptr},      {CPSOptions::kTranscoding, 197, nullptr},
    {CPSOptions::kFileLocations, 153, nullptr}, {CPSOptions::kAdvanced, 718, nullptr},
    {CPSOptions::kDefaults, 751, nullptr},      {CPSOptions::kParental, 813, nullptr}};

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

}  // namespace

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
    auto* const make = info.make;
    AddPage(title, [this, make, title]() -> CPropertyPage* {
      return make ? make(*this) : new CPlaceholderPage(title);
    });
  }
}

bool CPSOptions::OnApplied() {
  CDBConfig* config = CDBConfig::GetDB(false, false);
  if (!config || !config->IsOpen() || !config->SetUpdateFolderSettings(m_folderSettings))
    LOG_VXMM(LOG_SEVERE, "Failed to store the folder update settings");
  return true;
}
