#pragma once
// What the item list asks of the desktop: opening a file with its program
// and showing the folder that holds a file. Neither waits for the program.
// GUI thread.
#include <QString>

class IItemDesktop {
public:
  virtual ~IItemDesktop() = default;
  virtual void OpenFile(const QString& path) = 0;
  virtual void ShowContainingFolder(const QString& path) = 0;
};

// The desktop's own handlers (xdg-open, the file manager's D-Bus service),
// started without waiting.
class CQtDesktop : public IItemDesktop {
public:
  void OpenFile(const QString& path) override;
  void ShowContainingFolder(const QString& path) override;
};
