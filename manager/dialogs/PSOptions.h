#pragma once
// The options sheet: the pages its mask names, in page order, each made when
// first shown; the folder-update record two of its pages share (read when
// the sheet is made, written after OK) and four result flags its pages set.
// A bit whose page class is not there yet shows a placeholder page with the
// page's caption. GUI thread only.
#include <QString>

#include <cstdint>

#include "core/db/DBUpdateFolderSettings.h"
#include "manager/dialogs/PropertySheet.h"

class CPSOptions : public CPropertySheet {
  Q_OBJECT
public:
  // Page bits, in page order.
  static constexpr uint32_t kGeneral = 0x1;
  static constexpr uint32_t kServer = 0x2;
  static constexpr uint32_t kAddFiles = 0x4;
  static constexpr uint32_t kTranscoding = 0x10;
  static constexpr uint32_t kFileLocations = 0x20;
  static constexpr uint32_t kAdvanced = 0x40;
  static constexpr uint32_t kDefaults = 0x100;
  static constexpr uint32_t kParental = 0x200;
  static constexpr uint32_t kAllPages = 0x377;
  static constexpr uint32_t kPageBits[] = {kGeneral,       kServer,    kAddFiles, kTranscoding,
                                           kFileLocations, kAdvanced, kDefaults, kParental};
  static constexpr int kHelpContext = 24;

  // The caption of the page of `bit` ("" for a bit that names no page).
  static QString PageCaptionOf(uint32_t bit);

  CPSOptions(const QString& caption, QWidget* parent, uint32_t pageMask);

  uint32_t PageMask() const { return m_mask; }
  CDBUpdateFolderSettings& FolderSettings() { return m_folderSettings; }

  // Result flags, set by the pages.
  bool RestartRequired = false;
  bool ColumnsReset = false;
  bool LayoutReset = false;
  bool ParentalNamesChanged = false;

protected:
  bool OnApplied() override;

private:
  const uint32_t m_mask;
  CDBUpdateFolderSettings m_folderSettings;
};
