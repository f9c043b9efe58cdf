#pragma once
// A line edit with a browse button that edits a second text of its owner's
// (the sort title beside the title, for example) in the "Edit" dialog. The
// button never touches the visible text; OK stores the dialog's text as the
// value, Cancel keeps it. GUI thread only.
#include <QLineEdit>

class QAction;

class CMyBrowseEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit CMyBrowseEdit(QWidget* parent = nullptr);
  ~CMyBrowseEdit() override;

  const QString& Value() const { return m_value; }
  void SetValue(const QString& value) { m_value = value; }

  QAction* BrowseAction() const { return m_browse; }
  // The browse button's action: the "Edit" dialog on the value, owned by the edit's window.
  void OnBrowse();

private:
  QString m_value;
  QAction* m_browse;
};
