#pragma once
// "Get File Information": the library's description of a file and its
// streams, a dashed separator, then the ffmpeg program's report on the file
// (read on a worker behind a busy dialog before the dialog shows). Resizable;
// placement under "DlgGetFileInformation". Changes nothing; the item is the
// caller's. GUI thread only.
#include "manager/shell/MyXTResizeDialog.h"

class CDBItemFile;
class QPlainTextEdit;

class CDlgGetFileInformation : public CMyXTResizeDialog {
  Q_OBJECT
public:
  static constexpr int kDialogId = 148;

  CDlgGetFileInformation(const CDBItemFile& item, QWidget* parent);

  QString Text() const;
  // The first part by Type (10, 11, 12; else empty), the separator, then `report`.
  static QString Compose(const CDBItemFile& item, const QString& report);

private:
  QPlainTextEdit* m_text;
};
