#pragma once
// Runs long library work on a worker thread behind an application-modal
// progress dialog and returns when it ended; the GUI thread keeps handling
// events meanwhile. The work reports its steps; it opens its own database
// connections (they close with the worker) and touches no widget. GUI thread.
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class QWidget;

class CProgressWork {
public:
  struct CControl {
    std::atomic<int64_t> done{0};     // units done so far (steps, unless `total` is set)
    std::atomic<int64_t> total{0};    // set by the work: the bar's steps stand for this many units
    std::atomic<bool> cancel{false};  // the user pressed Cancel: the work ends soon
    // What the work does now, the dialog's text from then on (any thread).
    void SetLabel(const QString& text);
    // The text set since the last call, if any (the GUI thread).
    bool TakeLabel(QString& text);

  private:
    std::mutex m_labelLock;
    QString m_label;
    bool m_labelChanged = false;
  };
  using Work = std::function<void(CControl& control)>;

  // Shows `label` with a bar of `steps` (0: a busy bar) after a short delay,
  // runs `work` on a new thread and returns once it ended. With `cancellable`
  // the dialog has a Cancel button, which sets the control's cancel flag.
  static void Run(QWidget* parent, const QString& label, int steps, const Work& work, bool cancellable = false);
};
