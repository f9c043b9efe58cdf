#pragma once
// The device definition dialog: edits one row of the Devices table in a
// sheet of five pages. OK asks the pages in order to write into the record
// and stores it with one UPDATE (IPAddress and MACAddress never change);
// a page that refuses keeps the dialog open on that page. GUI thread only.
#include <QDialog>

#include <cstdint>
#include <memory>

class CDBDevice;
class CDevices;
class CDlgDevicePS;

class CDlgDevice : public QDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 144;
  static constexpr int kHelpContext = 26;

  // Reads row `deviceId` on this thread's configuration connection and binds
  // it to its definition in `definitions` (may be null; not owned, outlives
  // the dialog). Check Loaded().
  CDlgDevice(int64_t deviceId, const CDevices* definitions, QWidget* parent);
  ~CDlgDevice() override;

  // False when there is no such row (the dialog then shows nothing to edit).
  bool Loaded() const { return m_device != nullptr; }
  // The record as edited so far; null when not loaded.
  const CDBDevice* Device() const { return m_device.get(); }
  CDlgDevicePS* Sheet() const { return m_sheet; }

  void accept() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  QWidget* BuildHeader();

  std::unique_ptr<CDBDevice> m_device;
  CDlgDevicePS* m_sheet = nullptr;
};
