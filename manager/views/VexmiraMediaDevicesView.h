#pragma once
// The "Devices" pane: one row per client device of the Devices table (its
// picture and a two-line description), with the Devices commands: Edit,
// Delete, Delete All, Refresh (an SSDP search through the control point)
// and Delete Transcoded Files. Reloads on "VexmiraMediaServer_msgUpdateDevices".
// Enters itself into the application object. GUI thread.
#include <QWidget>

#include <cstdint>
#include <vector>

#include "manager/shell/FrameViews.h"

class CControlPoint;
class CDBDevice;
class CDeviceRecord;
class CDevices;
class CItemReport;
class CReportDelegate;
class CReportModel;
class CReportSortProxy;
class CThumbnailCache;
class IDeviceEditor;
class IRendererSource;

class CVexmiraMediaDevicesView : public QWidget, public IDevicesView {
  Q_OBJECT
public:
  static constexpr int kPictureWidth = 58;
  static constexpr int kTitleWidth = 230;

  // All borrowed; null: no device dialog, no media controller, the
  // application's control point.
  explicit CVexmiraMediaDevicesView(QWidget* parent = nullptr, IDeviceEditor* editor = nullptr,
                                    IRendererSource* renderers = nullptr, CControlPoint* controlPoint = nullptr);
  ~CVexmiraMediaDevicesView() override;

  // The device definitions (borrowed; null: the application's).
  void SetDefinitions(CDevices* devices) { m_definitions = devices; }

  // IDevicesView
  void PopulateView() override;
  void OnDevicesRefresh();
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CCommandState& state) override;

  void OnDevicesEdit();
  void OnDevicesDelete();
  void OnDevicesDeleteAll();
  void OnDevicesDeleteTranscodedFiles();
  // A double click on display row `row`.
  void OnReportDblClick(int row);

  CReportModel* Model() const { return m_model; }
  CItemReport* Report() const { return m_report; }
  int RowCount() const;
  // The device of display row `row`; null outside the list.
  CDBDevice* RowDevice(int row) const;
  // Makes `row` the only selected row; -1 clears the selection.
  void SelectRow(int row);

Q_SIGNALS:
  void Populated(int devices);

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::vector<CDBDevice*> SelectedDevices() const;
  bool Confirm(const QString& instruction, const QString& content) const;
  void DeleteDevice(const CDBDevice& device);
  void EditDevice(const CDBDevice& device);
  void OnReportRClick(const QPoint& point);
  CControlPoint* ControlPoint() const;
  CDevices* Definitions() const;

  IDeviceEditor* m_editor;
  IRendererSource* m_renderers;
  CControlPoint* m_controlPoint;
  CDevices* m_definitions = nullptr;
  CReportModel* m_model;
  CReportSortProxy* m_proxy;
  CThumbnailCache* m_pictures;
  CReportDelegate* m_delegate;
  CItemReport* m_report;
};
