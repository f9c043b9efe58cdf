#pragma once
// One page of the device sheet: built from the device record when the sheet
// is made; SaveValues writes its controls into the record and is false when
// the user must correct something (the page has said what). GUI thread only.
#include <QWidget>

class CDBDevice;

class CDlgDevicePage : public QWidget {
  Q_OBJECT
public:
  explicit CDlgDevicePage(CDBDevice& device, QWidget* parent = nullptr) : QWidget(parent), m_device(device) {}

  virtual bool SaveValues() = 0;

protected:
  CDBDevice& Device() const { return m_device; }

private:
  CDBDevice& m_device;
};
