#pragma once
// A text of the string table by its number, in the language in use. A number
// the table lacks gives "???" (logged once per number at level 600).
#include <QString>

class CMsg {
public:
  explicit CMsg(int id);

  const QString& Text() const { return m_text; }
  operator const QString&() const { return m_text; }  // NOLINT: used as a text

private:
  QString m_text;
};
