#pragma once
// Runs long library work on a worker thread behind an application-modal
// progress dialog and returns when it ended; the GUI thread keeps handling
// events meanwhile. The work reports its steps; it opens its own database
// connections (they close with the worker) and touches no widget. GUI thread.
#include <QString>

#include <atomic>
#include <functional>

class QWidget;

class CProgressWork {
public:
  struct CControl {
    std::atomic<int> done{0};  // steps done so far
  };
  using Work = std::function<void(CControl& control)>;

  // Shows `label` with a bar of `steps` (0: a busy bar) after a short delay,
  // runs `work` on a new thread and returns once it ended (no Cancel button).
  static void Run(QWidget* parent, const QString& label, int steps, const Work& work);
};
