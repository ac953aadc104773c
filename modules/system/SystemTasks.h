// The system module's background tasks: their registered names and the
// result codes they report under WM_MODULE_NOTIFY (codes in ZrMessageDef.h).
#pragma once

inline constexpr const char* kSystemModuleName = "System";

inline constexpr const char* kLoginTaskName = "CZrLoginTask";
inline constexpr const char* kLogoutTaskName = "CZrLogoutTask";
inline constexpr const char* kUpdateModulesTaskName = "CZrUpdateModulesTask";
inline constexpr const char* kUpdatePlatformTaskName = "CZrUpdatePlatformTask";
inline constexpr const char* kGetBlueTListTaskName = "CZrSystemGetBlueTList";
inline constexpr const char* kBaseDataUpdateTaskName = "CZrBaseDataUpdateTask";
inline constexpr const char* kBaseDataAnalysisTaskName = "CZrBaseDataUpdateFileAnalysisTask";
inline constexpr const char* kDataUpLoadTaskName = "CZrDataUpLoadTask";
inline constexpr const char* kUpdateHandleModulesTaskName = "CZrUpdateHandleModulesTask";

// lParam of TASK_PROGRAM_CHECKED.
enum ProgramCheckResult : int {
    PROGRAM_CHECK_GO_ON = 0,     // no update offered
    PROGRAM_CHECK_OPTIONAL = 1,  // an optional update is available
    PROGRAM_CHECK_FORCED = 2,    // install now (forced, or the last update failed)
    PROGRAM_CHECK_FAILED = 3,    // text in ModuleMessage
};

// lParam of TASK_MODULES_DOWNLOADED; above 3: the downloader's error code.
enum ModulesDownloadResult : int {
    MODULES_NOTHING_NEW = 0,
    MODULES_DOWNLOADED = 1,
    MODULES_QUERY_FAILED = 2,
    MODULES_DOWNLOAD_FAILED = 3,
};

// lParam of TASK_MODULES_INSTALLED.
enum ModulesInstallResult : int {
    MODULES_INSTALLED = 0,
    MODULES_NOT_UNPACKED = 1,  // package missing, unreadable or damaged; modules untouched
    MODULES_RESTORED = 3,      // the copy failed and the backup was put back
};

// lParam of TASK_BASEDATA_DECISION.
inline constexpr int kBaseDataNeeded = 1;   // from the login task: fetch base data
inline constexpr int kBaseDataCurrent = 2;  // from the base-data task: nothing newer
// lParam of TASK_BASEDATA_DOWNLOAD_FAILED.
inline constexpr int kBaseDataExchangeFailed = 2;
// lParam of TASK_BASEDATA_MESSAGE when the first download cannot start.
inline constexpr int kBaseDataDownloadNotStarted = -1;

// The module's tasks are registered when the library loads; calling this
// keeps the registration linked into every program that uses the module.
void RegisterSystemTasks();
