#pragma once
// Runs a long job (VACUUM, bulk edits, a pass over the library) on a worker
// thread of its own while the window shows a modal busy dialog; the GUI
// thread keeps serving events meanwhile and gets the job's result when it
// ended. The job must not touch widgets; its database connections are the
// worker's own (it closes them before it returns). GUI thread only.
#include <QString>

#include <functional>

class QWidget;

// The job's result; the dialog shows `label` and has no Cancel button.
bool RunWorkerJob(QWidget* parent, const QString& label, const std::function<bool()>& job);
