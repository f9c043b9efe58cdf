#pragma once
// The About box: the program's picture, its name, version and maker beside
// it, the licence notice below, buttons that open the licence texts lying
// beside the program (GPL, LGPL, FIPL) and OK. GUI thread only.
#include <QDialog>

class CAlphaPic;
class QLabel;

class CAboutDlg : public QDialog {
  Q_OBJECT
public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  ~CAboutDlg() override;

  // The licence file a button opens, in the program folder.
  static QString LicenseFile(const char* name);

private:
  void OpenLicense(const char* name);

  CAlphaPic* m_picture;
  QLabel* m_text;
  QLabel* m_notice;
};
