#pragma once
// The device dialog's sheet: the five pages as tabs, all made at once from
// the device record (General, Transcoding, Access Control, Subtitles,
// Advanced). GUI thread only.
#include <QTabWidget>

#include <vector>

class CDBDevice;
class CDevices;
class CDlgDevicePage;

class CDlgDevicePS : public QTabWidget {
  Q_OBJECT
public:
  CDlgDevicePS(CDBDevice& device, const CDevices* definitions, QWidget* parent = nullptr);

  // Asks the pages in order to write into the record; stops at the first
  // that refuses (which is brought to the front) and returns false.
  bool SaveValues();
  CDlgDevicePage* Page(int index) const { return m_pages.at(static_cast<size_t>(index)); }
  int PageCount() const { return static_cast<int>(m_pages.size()); }

private:
  std::vector<CDlgDevicePage*> m_pages;
};
