#pragma once
// "Test Online URLs": lists the addresses of a reference or playlist file,
// tests each in turn (CDlgOnlineURL::CheckURL, one probe at a time, starting
// on the first tick of a 500 ms timer after opening) and lets the user pick a
// valid one. Resizable; placement under "DlgOnlineURLTest". After Accepted
// the caller reads ChosenURL() (as listed). GUI thread only.
#include <QAbstractTableModel>
#include <QTimer>

#include <string>
#include <vector>

#include "core/info/FFmpegHelper.h"
#include "manager/shell/MyXTResizeDialog.h"

class QPushButton;
class QTreeView;

// The rows: one per non-empty address with its test status.
class COnlineURLTestModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum EStatus { kUntested = -1, kInvalid = 0, kValid = 1 };
  enum EColumn { kColumnURL, kColumnStatus, kColumnCount };

  explicit COnlineURLTestModel(const std::vector<std::string>& urls, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const QString& URL(int row) const { return m_rows[row].url; }
  int Status(int row) const { return m_rows[row].status; }
  // `testing` shows "Testing..." while the status is still kUntested.
  void SetStatus(int row, int status, bool testing);

private:
  struct SRow {
    QString url;
    int status = kUntested;
    bool testing = false;
  };
  std::vector<SRow> m_rows;
};

class CDlgOnlineURLTest : public CMyXTResizeDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 789;

  CDlgOnlineURLTest(const std::vector<std::string>& urls, QWidget* parent);

  const QString& ChosenURL() const { return m_chosen; }
  COnlineURLTestModel& Model() { return m_model; }
  QTreeView* View() const { return m_view; }
  QPushButton* OkButton() const { return m_ok; }
  void SetProbeLimits(const CFFmpegHelper::SURLProbeLimits& limits) { m_limits = limits; }

  // Tests every row (once; the timer's first tick runs it); a probe the user
  // cancels leaves it and the rows after it untested.
  void RunTests();
  bool TestsDone() const { return m_done; }
  void accept() override;
  void reject() override;

private:
  void OnSelectionChanged();

  COnlineURLTestModel m_model;
  QTreeView* m_view;
  QPushButton* m_ok;
  QTimer m_timer;
  QString m_chosen;
  bool m_started = false;
  bool m_done = false;
  bool m_closing = false;
  CFFmpegHelper::SURLProbeLimits m_limits;
};
