// The service's event log is the system log.
#include <syslog.h>

#include <cstdio>

#include "server/ServerLogging.h"

void SvcReportEvent(const char* name, unsigned long code) {
  char text[260];
  std::snprintf(text, sizeof text, "%s failed w/err 0x%08lx", name, code);
  openlog("VexmiraMediaServer", LOG_PID, LOG_USER);
  syslog(LOG_ERR, "%s", text);
  closelog();
}
