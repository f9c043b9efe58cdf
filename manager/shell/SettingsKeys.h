#pragma once
// Names and defaults of the manager's preferences, in one place.
namespace vxm::settings {

inline constexpr const char* kSection = "Settings";
inline constexpr const char* kMainViewSection = "Settings_MainView";
inline constexpr const char* kPlayerViewSection = "Settings_PlayerView";
inline constexpr const char* kLayoutsSection = "DockingPaneLayouts";

struct CIntSetting {
  const char* key;
  int defaultValue;
};
inline constexpr CIntSetting kStartMinimized{"startMinimized", 0};
inline constexpr CIntSetting kMinimizeToSystemTray{"minimizeToSystemTray", 0};
inline constexpr CIntSetting kMinimizeOnClose{"minimizeOnClose", 0};
inline constexpr CIntSetting kAlwaysShowTrayIcon{"alwaysShowTrayIcon", 1};
inline constexpr CIntSetting kCheckForUpdates{"checkForUpdates", 1};
inline constexpr CIntSetting kShowSplashWhileLoading{"showSplashWhileLoading", 1};
inline constexpr CIntSetting kColorTheme{"colorTheme", 0};  // 0..9
inline constexpr CIntSetting kLockCurrentLayout{"lockCurrentLayout", 0};
inline constexpr CIntSetting kLogSetting{"logSetting", 0};  // 1 normal, 2 verbose
inline constexpr CIntSetting kLoopRemotePlayerPlayback{"loopRemotePlayerPlayback", 0};
inline constexpr CIntSetting kDefaultDoubleClick{"defaultDoubleClick", 0};

// The chosen language as a locale name ("de_DE"); empty: none chosen.
inline constexpr const char* kLanguageId = "languageId";
inline constexpr const char* kLastCopyFolder = "lastCopyFolder";
inline constexpr const char* kLastMoveFolder = "lastMoveFolder";
// Window placement and bar layout blobs.
inline constexpr const char* kMainFrame = "mainFrame";
inline constexpr const char* kWindowPlacement = "Vexmira_WindowPlacement";

}  // namespace vxm::settings
