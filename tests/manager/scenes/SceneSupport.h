#pragma once
// Writing the scenes' pictures: a grab saved as folder/name (PNG), the name
// appended to `written`; false with `error` set when it could not be written.
#include <QApplication>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

inline bool SaveScenePicture(const QPixmap& picture, const QString& folder, const QString& name, QStringList& written,
                             QString& error) {
  const QString path = folder + u'/' + name;
  if (picture.isNull() || !picture.save(path, "PNG")) {
    error = QStringLiteral("could not write ") + path;
    return false;
  }
  written.append(name);
  return true;
}

// The widget as it is painted now.
inline bool SaveSceneGrab(QWidget& widget, const QString& folder, const QString& name, QStringList& written,
                          QString& error) {
  return SaveScenePicture(widget.grab(), folder, name, written, error);
}

// The widget once the pending events ran.
inline bool SaveSettledScene(QWidget& widget, const QString& folder, const QString& name, QStringList& written,
                             QString& error) {
  QApplication::processEvents();
  return SaveSceneGrab(widget, folder, name, written, error);
}

// The widget shown, its pending events run, grabbed and hidden again.
inline bool SaveShownScene(QWidget& widget, const QString& folder, const QString& name, QStringList& written,
                           QString& error) {
  widget.show();
  QApplication::processEvents();
  const QPixmap picture = widget.grab();
  widget.hide();
  return SaveScenePicture(picture, folder, name, written, error);
}
