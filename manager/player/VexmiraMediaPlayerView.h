#pragma once
// The playlist of the Remote Player pane: the queues of the renderers
// selected in the renderer list, and their edits (remove, clear, move up and
// down, shuffle); playback commands go to the renderer list. GUI thread; the
// queue edits use the thread's main-database connection.
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

#include "manager/player/PlayerActions.h"
#include "manager/player/PlaylistModel.h"
#include "manager/shell/FrameViews.h"

class QMenu;
class QTableView;
class CThumbnailCache;
class CVexmiraMediaPlayerDevicesView;

class CVexmiraMediaPlayerView : public QWidget, public IPlaylistView {
  Q_OBJECT
public:
  // `renderers` must outlive the view.
  CVexmiraMediaPlayerView(CVexmiraMediaPlayerDevicesView& renderers, QWidget* parent);

  void PopulateView();
  void SetFileStatus(int64_t fileId, int status) { m_model.SetFileStatus(fileId, status); }

  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CCommandState& state) override;

  static constexpr int kMaxStoredWidth = 1024;
  static constexpr const char* kWidthSection = "Settings_PlayerView";
  void SetDefaultColumnWidths() override;
  void UpdateColumnCaptions() { m_model.RetranslateHeaders(); }
  int ColumnWidth(int column) const { return m_widths[static_cast<size_t>(column)]; }
  // The rows' context menu, its entries enabled by the commands' rules.
  std::unique_ptr<QMenu> CreateContextMenu(QWidget* parent);

  CPlaylistModel& Model() { return m_model; }
  CPlayerActions& Actions() { return m_actions; }
  QTableView* Table() const { return m_table; }

protected:
  // The Delete key stays with the playlist: it must not reach the library's Delete.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LoadColumnWidths();
  void SaveColumnWidths() const;
  void ApplyWidths();
  void OnSectionResized(int column, int oldWidth, int newWidth);
  void Move(bool up);
  std::vector<int> SelectedRows() const;

  CVexmiraMediaPlayerDevicesView& m_renderers;
  CPlaylistModel m_model;
  CThumbnailCache* m_pictures;
  QTableView* m_table;
  QToolBar* m_bar;
  CPlayerActions m_actions;
  std::array<int, CPlaylistModel::kColumns> m_widths{};
  bool m_applyingWidths = false;
};
