#pragma once
// The playlist of the Remote Player pane: the queues of the renderers
// selected in the renderer list, and their edits (remove, clear, move up and
// down, shuffle); playback commands go to the renderer list. GUI thread; the
// queue edits use the thread's main-database connection.
#include <QWidget>

#include <cstdint>

#include "manager/player/PlayerActions.h"
#include "manager/player/PlaylistModel.h"
#include "manager/shell/FrameViews.h"

class QTableView;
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

  CPlaylistModel& Model() { return m_model; }
  QTableView* Table() const { return m_table; }

private:
  void Move(bool up);
  std::vector<int> SelectedRows() const;

  CVexmiraMediaPlayerDevicesView& m_renderers;
  CPlaylistModel m_model;
  QTableView* m_table;
  QToolBar* m_bar;
  CPlayerActions m_actions;
};
