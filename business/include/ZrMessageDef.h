// Private window messages through which background work reaches the user
// interface, and the codes they carry. Every sender and receiver uses these
// values; the frame window passes what is posted to it on to its docked views.
#pragma once

#include "oslayer/types.h"
#include "oslayer/message.h"

// --- Messages ---------------------------------------------------------------
// wParam: a WM_MODULE_NOTIFY code below, or a tip MAKEWPARAM(sound, TIP_TAG).
inline constexpr UINT WM_MODULE_NOTIFY = WM_USER + 108;
// wParam: a WM_STATUS_NOTIFY code below.
inline constexpr UINT WM_STATUS_NOTIFY = WM_USER + 109;
// wParam: the counter's name (wide text); lParam: its new value.
inline constexpr UINT WM_TITLE_COUNTER = WM_USER + 110;
// wParam: 0; lParam: the new title text (wide).
inline constexpr UINT WM_TITLE_TEXT = WM_USER + 111;
// wParam and lParam of the WM_MODULE_NOTIFY that closed the module-update box.
inline constexpr UINT WM_UPDATE_DONE = WM_USER + 112;
// wParam: a wait kind below.
inline constexpr UINT WM_WAIT_COMMAND = WM_USER + 113;
// wParam: the counter's name (wide text); lParam: the increment (1).
inline constexpr UINT WM_TITLE_COUNTER_INC = WM_USER + 114;
// wParam: the slider's control id; lParam: its position.
inline constexpr UINT WM_SLIDER_POSITION = WM_USER + 501;

// --- WM_MODULE_NOTIFY codes (wParam) -------------------------------------------
inline constexpr UINT FRAME_LOGIN_DONE = 1025;
inline constexpr UINT FRAME_LOGOUT_DONE = 1026;
inline constexpr UINT FRAME_VIEWS_CLOSED = 1027;
inline constexpr UINT FRAME_MODULE_CHECK = 1051;
inline constexpr UINT TASK_LOGOUT_DONE = 9009;
inline constexpr UINT TASK_LOGOUT_PROGRESS = 9010;
inline constexpr UINT TASK_LOGIN_OK = 9011;
inline constexpr UINT TASK_LOGIN_FAILED = 9012;
inline constexpr UINT TASK_LOGIN_ERROR = 9013;
inline constexpr UINT TASK_BASEDATA_DECISION = 9014;
inline constexpr UINT TASK_BASEDATA_DOWNLOAD_FAILED = 9016;
inline constexpr UINT TASK_BASEDATA_IMPORTED = 9017;
inline constexpr UINT TASK_BASEDATA_IMPORT_FAILED = 9018;
inline constexpr UINT TASK_PROGRAM_CHECKED = 9020;
inline constexpr UINT TASK_MODULES_DOWNLOADED = 9021;
inline constexpr UINT TASK_MODULES_INSTALLED = 9022;
inline constexpr UINT TASK_BASEDATA_DOWNLOADED = 9027;
inline constexpr UINT TASK_BASEDATA_MESSAGE = 9028;
inline constexpr UINT TASK_BLUETOOTH_LIST = 9030;
inline constexpr UINT TASK_UPLOAD_PACK_FAILED = 9031;
inline constexpr UINT TASK_UPLOAD_RESULT = 9032;
// lParam: the scanned text, valid only during the SendMessage.
inline constexpr UINT SCAN_RESULT = 11025;
inline constexpr UINT FRAME_EXIT_PROGRAM = 11031;
inline constexpr UINT FRAME_LOW_BATTERY = 11033;
// Posted as WM_MODULE_NOTIFY; the status view acts on both as WM_STATUS_NOTIFY.
inline constexpr UINT STATUS_REPAIR_DB = 11034;
inline constexpr UINT DB_OPEN_FAILED = 11035;

// High word of a tip's wParam; the low word is the sound (0 = silent) and
// lParam a BSTR that the frame receiving it frees once; the view it is
// passed on to only reads it.
inline constexpr UINT TIP_TAG = 1139;

// --- WM_STATUS_NOTIFY codes (wParam) -------------------------------------------
inline constexpr UINT STATUS_BLUETOOTH = 11026;
inline constexpr UINT STATUS_BATTERY = 11027;  // lParam: band * 1000 + percent
inline constexpr UINT STATUS_SIGNAL = 11028;
inline constexpr UINT STATUS_NETWORK = 11029;  // 1 started, 0 failed, net type + 1 when sent
inline constexpr UINT STATUS_CAPS = 11030;
inline constexpr UINT STATUS_BLUETOOTH_LIST = 11032;
// STATUS_REPAIR_DB (11034) as above.

// --- WM_WAIT_COMMAND kinds (wParam) ----------------------------------------------
inline constexpr UINT WAIT_TASK_END = 0;     // the progress bar fills
// The texts of the caption and line kinds are BSTR copies the frame frees
// once; the wait view it passes them to only reads them.
inline constexpr UINT WAIT_CAPTION = 1;      // lParam: caption text
inline constexpr UINT WAIT_LINE_INFO = 4;    // lParam: line text; advances
inline constexpr UINT WAIT_TASK_START = 5;   // caption, line and bar cleared
inline constexpr UINT WAIT_LINE_DEBUG = 8;   // lParam: line text; advances
inline constexpr UINT WAIT_LINE_DATA = 22;   // lParam: line text; no advance
inline constexpr UINT WAIT_LINE_ERROR = 50;  // lParam: line text, marked; no advance
