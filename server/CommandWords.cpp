/*
 * Maps the first command-line argument to one job and returns that job's exit code. Run walks
 * kWords and calls the matching entry with the full argument list; an empty result tells the
 * caller that no job was done. The two yes-or-no checks only look at the arguments and start
 * nothing.
 */
#include "server/CommandWords.h"

#include "common/StringUtils.h"
#include "platform/Folders.h"
#include "server/DataFiles.h"
#include "server/DatabaseMove.h"
#include "server/Firewall.h"
#include "server/ServiceCommands.h"

namespace {

using Args = std::vector<std::string>;

CServiceCommands Commands() { return CServiceCommands(nullptr, vxm::ProgramPath()); }

int Uninstall(const Args&) {
  CServiceCommands commands = Commands();
  const int stopped = commands.ServiceStop();
  // A failed stop ends the job with its own code, so SvcUninstall runs only after ServiceStop
  // returned 0.
  return stopped != 0 ? stopped : commands.SvcUninstall();
}

int MoveDBs(const Args& args) {
  static CDatabaseMove move;  // keeps the manager's lock until the process ends
  return move.MoveDBs(args.size() > 2 ? args[2] : std::string());
}

struct SWord {
  const char* word;
  // A plain function pointer: the lambdas in kWords capture nothing, so they convert to it and the
  // table can be constexpr.
  int (*action)(const Args&);
};

// In the order of comparison; "foreground" runs the server and is not listed.
constexpr SWord kWords[] = {
    {"install", [](const Args&) { return Commands().SvcInstall(); }},
    {"uninstall", Uninstall},
    {"stopasadmin", [](const Args&) { return Commands().ServiceStopAsAdmin(); }},
    {"deletefiles", [](const Args&) { return CDataFiles::DeleteFiles(); }},
    {"start", [](const Args&) { return Commands().ServiceStart(); }},
    {"stop", [](const Args&) { return Commands().ServiceStop(); }},
    {"firewall", [](const Args&) { return CFirewall::OpenFirewall(vxm::ProgramFolder()); }},
    {"update", [](const Args&) { return CServiceCommands::SvcSetDACL(); }},
    {"setrunauto", [](const Args&) { return Commands().ServiceSetRunAuto(); }},
    {"setrunmanual", [](const Args&) { return Commands().ServiceSetRunManual(); }},
    {"is64bit", [](const Args&) { return 64; }},
    {"movedbs", MoveDBs},
};

}  // namespace

std::optional<int> CCommandWords::Run(const Args& args) {
  if (args.size() < 2) return std::nullopt;
  for (const SWord& word : kWords)
    if (vxm::EqualsNoCase(args[1], word.word)) return word.action(args);
  return std::nullopt;
}

bool CCommandWords::IsForeground(const Args& args) {
  return args.size() > 1 && vxm::EqualsNoCase(args[1], "foreground");
}

bool CCommandWords::IsExpandedLog(const Args& args) {
  // The word before it is not checked here: the arguments program, foreground, expandedlog give
  // true, and so would any other word in the middle.
  return args.size() > 2 && vxm::EqualsNoCase(args[2], "expandedlog");
}
