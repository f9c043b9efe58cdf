#pragma once
// The servers benchmarked side by side on one library: ours and its peers
// (minidlna, gerbera, rygel) with a temporary configuration each, their own
// port and their database in their own temporary folder, and nginx serving the
// library folder as the streaming baseline. Each listens on 10.254.1.1 of the
// private network namespace; clients connect from its other address, 10.254.1.2,
// as a device on the network would.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

constexpr const char* kServerAddress = "10.254.1.1";
constexpr const char* kClientAddress = "10.254.1.2";

struct SServerSetup {
  std::string name;
  uint16_t port = 0;
  std::string descriptionPath;        // "" when found with an SSDP search
  std::vector<std::string> firstArgs;  // the first start, on an empty database
  std::vector<std::string> args;       // later starts
  std::vector<std::string> env;
  std::vector<std::string> prepare;    // run once before the first start, "" for nothing
  std::vector<std::string> helpers;    // processes of the group left out of the figures
  bool mediaServer = true;             // false: a plain HTTP server for the streaming baseline
  std::string allMusic;                // title of the server's listing of every song, "" when it has none
  std::string log;
};

inline SServerSetup Setup(std::string name, uint16_t port, std::string descriptionPath,
                          std::vector<std::string> args) {
  SServerSetup s;
  s.name = std::move(name);
  s.port = port;
  s.descriptionPath = std::move(descriptionPath);
  s.firstArgs = s.args = std::move(args);
  return s;
}

inline void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

inline SServerSetup Ours(const std::string& work, const std::string& library, const std::string& exe,
                         const std::string& firstRun) {
  const std::string home = work + "/ours";
  std::filesystem::create_directories(home);
  SServerSetup s = Setup("ours", 53180, "/DeviceDescription.xml", {exe, "foreground"});
  s.env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home + "/run",
           "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache"};
  s.allMusic = "All Music Files";
  s.prepare = {firstRun, "--music", library + "/Bench Music", "--pictures", library + "/Bench Pictures",
               "--videos", library + "/Bench Videos"};
  return s;
}

inline SServerSetup Minidlna(const std::string& work, const std::string& library) {
  const std::string dir = work + "/minidlna";
  std::filesystem::create_directories(dir + "/db");
  WriteText(dir + "/minidlna.conf", "port=8200\nnetwork_interface=vxm0\nfriendly_name=minidlna\n"
                                    "media_dir=A," + library + "/Bench Music\nmedia_dir=P," + library +
                                        "/Bench Pictures\nmedia_dir=V," + library + "/Bench Videos\n"
                                    "db_dir=" + dir + "/db\nlog_dir=" + dir + "\ninotify=no\nnotify_interval=900\n");
  const std::vector<std::string> args = {"minidlnad", "-S", "-f", dir + "/minidlna.conf", "-P", dir + "/minidlna.pid"};
  SServerSetup s = Setup("minidlna", 8200, "/rootDesc.xml", args);
  s.allMusic = "All Music";
  s.env = {"HOME=" + dir};
  return s;
}

// gerbera writes its own default configuration into the empty home folder.
inline SServerSetup Gerbera(const std::string& work, const std::string& library) {
  const std::string home = work + "/gerbera";
  std::filesystem::create_directories(home);
  const std::vector<std::string> args = {"gerbera", "-m", home, "-e", "vxm0", "-p", "49200"};
  SServerSetup s = Setup("gerbera", 49200, "/description.xml", args);
  s.allMusic = "All Audio";
  for (const char* folder : {"/Bench Music", "/Bench Pictures", "/Bench Videos"}) {
    s.firstArgs.push_back("-a");
    s.firstArgs.push_back(library + folder);
  }
  s.env = {"HOME=" + home};
  return s;
}

inline SServerSetup Rygel(const std::string& work, const std::string& library) {
  const std::string home = work + "/rygel";
  std::filesystem::create_directories(home + "/config");
  std::filesystem::create_directories(home + "/cache");
  std::filesystem::create_directories(home + "/run");
  std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
  WriteText(home + "/config/rygel.conf",
            "[general]\nipv6=false\nenable-transcoding=false\ninterface=vxm0\nport=49300\nlog-level=*:3\n"
            "allow-upload=false\nallow-deletion=false\nacl-fallback-policy=true\n"
            "[Tracker3]\nenabled=false\n[Tracker]\nenabled=false\n[LMS]\nenabled=false\n[Playbin]\nenabled=false\n"
            "[MPRIS]\nenabled=false\n[External]\nenabled=false\n[GstLaunch]\nenabled=false\n"
            "[MediaExport]\nenabled=true\ntitle=rygel\nuris=" + library + "/Bench Music;" + library +
                "/Bench Pictures;" + library + "/Bench Videos\nextract-metadata=true\nmonitor-changes=false\n"
                "virtual-folders=true\n");
  const std::vector<std::string> args = {"dbus-run-session", "--", "rygel", "-n", "vxm0", "-p", "49300"};
  SServerSetup s = Setup("rygel", 49300, "", args);
  s.env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
           "XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home + "/run"};
  s.helpers = {"dbus-run-sessio", "dbus-daemon"};
  return s;
}

inline SServerSetup Nginx(const std::string& work, const std::string& library) {
  const std::string dir = work + "/nginx";
  std::filesystem::create_directories(dir + "/logs");
  WriteText(dir + "/nginx.conf",
            "user root;\nworker_processes 1;\ndaemon off;\npid " + dir + "/nginx.pid;\nerror_log " + dir +
                "/logs/error.log;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n  sendfile on;\n"
                "  tcp_nopush on;\n  client_body_temp_path " + dir + "/body;\n  proxy_temp_path " + dir +
                "/proxy;\n  fastcgi_temp_path " + dir + "/fastcgi;\n  uwsgi_temp_path " + dir +
                "/uwsgi;\n  scgi_temp_path " + dir + "/scgi;\n  types { video/mp4 mp4; audio/mpeg mp3; "
                "image/jpeg jpg; }\n  server { listen 10.254.1.1:8380; root " + library + "; }\n}\n");
  const std::vector<std::string> args = {"nginx", "-p", dir, "-c", dir + "/nginx.conf"};
  SServerSetup s = Setup("nginx", 8380, "/Bench%20Videos/Stream/stream-test.mp4", args);
  s.mediaServer = false;
  return s;
}

}  // namespace bench
