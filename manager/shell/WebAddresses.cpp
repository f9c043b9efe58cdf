/*
 * Turns bases fixed at build time into page addresses; Join puts base and path together and
 * DownloadPage adds the version.
 */
#include "manager/shell/WebAddresses.h"

#include <QUrl>

#ifndef VXM_WEB_SITE
#define VXM_WEB_SITE ""
#endif
#ifndef VXM_FORUM_URL
#define VXM_FORUM_URL ""
#endif
#ifndef VXM_SOCIAL_URL
#define VXM_SOCIAL_URL ""
#endif
#ifndef VXM_UPDATE_URL
#define VXM_UPDATE_URL ""
#endif

CWebAddresses CWebAddresses::FromBuild() {
  return {QStringLiteral(VXM_WEB_SITE), QStringLiteral(VXM_FORUM_URL), QStringLiteral(VXM_SOCIAL_URL),
          QStringLiteral(VXM_UPDATE_URL)};
}

QString CWebAddresses::Join(const QString& base, const char* path) {
  if (base.isEmpty()) return QString();
  // Trailing slashes go so that the path's own slash is not doubled: "host//" with "/support"
  // gives "host/support".
  QString joined = base;
  while (joined.endsWith(u'/')) joined.chop(1);
  return joined + QLatin1String(path);
}

QString CWebAddresses::DownloadPage(const QString& version) const {
  const QString page = Join(site, "/download.php?rsn=upd&v=");
  // Encoding keeps the version one query value: "1.0+2" becomes "1.0%2B2".
  return page.isEmpty() ? page : page + QString::fromLatin1(QUrl::toPercentEncoding(version));
}
