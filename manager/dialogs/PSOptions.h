#pragma once
// The options sheet: the pages its mask names, in page order, each made when
// first shown; the folder-update record two of its pages share (read when
// the sheet is made, written after OK) and four result flags its pages set.
// OK first runs the File Locations page's folder moves (they wait for other
// programs, so no lock is held meanwhile), then applies the made pages and
// the record inside one write transaction of the configuration database: a
// page that refuses leaves nothing of the pages stored.
// GUI thread only.
#include <QString>

#include <cstdint>
#include <memory>

#include "core/db/DBUpdateFolderSettings.h"
#include "manager/dialogs/PropertySheet.h"

class CServerProgram;
class CServiceHostStatus;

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
  ~CPSOptions() override;

  // The server program the pages run words with (not owned; it outlives the
  // sheet). Without one, the program beside the manager.
  void SetServerProgram(CServerProgram* server) { m_server = server; }
  CServerProgram& Server();

  void accept() override;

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
  CServerProgram* m_server = nullptr;
  std::unique_ptr<CServiceHostStatus> m_ownStatus;
  std::unique_ptr<CServerProgram> m_ownServer;
};
