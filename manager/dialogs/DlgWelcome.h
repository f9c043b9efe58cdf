#pragma once
// The first-start dialog: offers the user's videos, music and pictures
// folders (those that exist) as the first library folders, lets the user add
// and remove folders, and asks whether to start the server and whether to
// open the file-processing options first. OK refuses a listed path that does
// not exist. The caller reads the results after OK. GUI thread only.
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QListWidget;

// One chosen folder: its media type (10 music, 11 video, 12 pictures, 0 added by the user) and path.
struct CPredefinedFolder {
  int32_t type = 0;
  QString path;
};

class CDlgWelcome : public QDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 170;
  static constexpr int kPictureId = 171;
  static constexpr int kHelpContext = 30;

  explicit CDlgWelcome(QWidget* parent);

  // The folder picker of the Add button (a directory dialog unless replaced);
  // an empty text adds nothing.
  std::function<QString(QWidget* parent)> ChooseFolder;

  // Entries of the list, in order (tests and pictures).
  QListWidget* FolderList() const { return m_list; }
  // Appends an entry of `type`.
  void AddEntry(int32_t type, const QString& path);
  QCheckBox* StartServerBox() const { return m_startServer; }
  QCheckBox* ConfigureProcessingBox() const { return m_configureProcessing; }
  QCheckBox* ConfigureAdvancedBox() const { return m_configureAdvanced; }

  // Results after OK.
  const std::vector<CPredefinedFolder>& ChosenFolders() const { return m_chosen; }
  bool StartServerChosen() const { return m_startServerChosen; }
  bool ConfigureProcessingChosen() const { return m_configureProcessingChosen; }
  bool ConfigureAdvancedChosen() const { return m_configureAdvancedChosen; }

  void accept() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  QWidget* BuildHeader();
  QWidget* BuildFolderList();
  void AddPredefinedFolders();
  void OnAdd();
  void OnRemove();

  QListWidget* m_list = nullptr;
  QCheckBox* m_startServer = nullptr;
  QCheckBox* m_configureProcessing = nullptr;
  QCheckBox* m_configureAdvanced = nullptr;
  std::vector<CPredefinedFolder> m_chosen;
  bool m_startServerChosen = true;
  bool m_configureProcessingChosen = false;
  bool m_configureAdvancedChosen = false;
};
