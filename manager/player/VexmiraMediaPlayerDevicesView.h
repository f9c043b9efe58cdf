#pragma once
// The renderer list of the Remote Player pane: every renderer on the network
// now that has a Devices row, each with its remote player (started the first
// time the row is seen), and the playback commands for the single selected
// renderer. Its selection decides which queues the playlist shows. GUI thread.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manager/player/PlayerActions.h"
#include "manager/player/PlayerDirectory.h"
#include "manager/player/RendererListModel.h"
#include "manager/shell/FrameViews.h"

class QTableView;
class CStateButton;
class CThumbnailCache;

class CVexmiraMediaPlayerDevicesView : public QWidget, public IRendererView {
  Q_OBJECT
public:
  // `directory` must outlive the view.
  CVexmiraMediaPlayerDevicesView(IPlayerDirectory& directory, QWidget* parent);

  void PopulateView();
  // Plays `fileId` (0: the entry after the current one) on the single selected renderer.
  void PlayFile(int64_t fileId);
  // The device IDs of the selected rows, in selection order.
  std::vector<int64_t> GetSelectedDevices() const;
  // Stops the players of these devices (those that have one).
  void StopPlayers(const std::vector<int64_t>& deviceIds);
  // Whether the playlist has rows (it asks before Start Playback is enabled); null: no playlist.
  void SetPlaylistRows(std::function<int()> rows) { m_playlistRows = std::move(rows); }

  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CCommandState& state) override;
  bool LoopPlayback() const override { return m_loop; }
  void SetLoopPlayback(bool loop) override { m_loop = loop; }

  CRendererListModel& Model() { return m_model; }
  QTableView* Table() const { return m_table; }
  CPlayerActions& Actions() { return m_actions; }

Q_SIGNALS:
  void selectionChanged();

protected:
  // The devices-changed message refills the list.
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void FitToolbar();
  void WidenTitleColumn();
  // The player of the single selected row; null otherwise.
  IPlayerControl* SelectedPlayer() const;
  void SetControl(CStateButton* control, int id, int state, IPlayerControl& player);

  IPlayerDirectory& m_directory;
  CRendererListModel m_model;
  QTableView* m_table;
  CThumbnailCache* m_pictures;
  QToolBar* m_bar;
  CPlayerActions m_actions;
  std::function<int()> m_playlistRows;
  bool m_loop;
};
