// Writes the program's icon as PNG files for the desktop's icon theme:
// FOLDER/<side>x<side>/apps/vexmira-media.png for each size (a build step).
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

#include "manager/shell/CommandIcons.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  for (const int side : {48, 128, 256}) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(side);
    if (!QDir().mkpath(folder) || !CCommandIcons::AppPicture(side).save(folder + QStringLiteral("/vexmira-media.png")))
      return 1;
  }
  return 0;
}
