#pragma once
// "Add File": one media file for the selected folder. The file chooser
// opens first (exec); OK with a path to an existing file appends one new
// record (Path set) to the caller's list, which the caller adds to the
// library; OK with an empty path appends nothing; a missing file is refused.
// GUI thread.
#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class CDBItemFile;
class QLineEdit;

class CDlgAddFile : public QDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 131;
  static constexpr int kHelpContext = 23;
  static constexpr int kBuiltInPicture = 134;

  CDlgAddFile(std::vector<std::unique_ptr<CDBItemFile>>& files, QWidget* parent);

  // The file chooser (a file-open dialog unless a test puts another in).
  std::function<QString(QWidget* owner)> ChooseFile;

  int exec() override;
  void ChooseInitialFile();
  QLineEdit* FileEdit() const { return m_file; }

  void accept() override;

private:
  std::vector<std::unique_ptr<CDBItemFile>>& m_files;
  QLineEdit* m_file;
};
