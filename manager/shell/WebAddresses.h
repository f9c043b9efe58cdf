#pragma once
// The product's web addresses, set when the program is built (all empty by
// default): the web site, the forum, the social-network page and the base of
// the update-information file. A page whose base is empty has no address.
#include <QString>

struct CWebAddresses {
  QString site;
  QString forum;
  QString social;
  QString update;

  static CWebAddresses FromBuild();

  QString ForumPage() const { return forum; }
  QString SupportPage() const { return Join(site, "/support?rsn=hm"); }
  QString SitePage() const { return Join(site, "?rsn=hm"); }
  QString SocialPage() const { return social; }
  QString TutorialsPage() const { return Join(site, "/tutorials.php?rsn=hm"); }
  QString NewsPage() const { return Join(forum, "/forumdisplay.php/3-News"); }
  // The download page; `version` is the running program's.
  QString DownloadPage(const QString& version) const;
  QString UpdateFile() const { return Join(update, "/VXM.upd"); }

private:
  static QString Join(const QString& base, const char* path);
};
