// The configuration file "\System\Pos\system_TV_PX.txt": "[#*key*#]=value"
// lines in the ANSI code page, the terminal parameters read from it, and the
// per-run start of every worker.
#pragma once

#include <windows.h>

#include <string>

class CCardPayDlg;

int GetConfigItem(const char* key, char* value, int capacity);
// As GetConfigItem, but the value's length on success.
int GetConfigItemLen(const char* key, char* value, int capacity);
int SetConfigItem(const char* key, const char* value);
int SetConfigItemChar(const char* key, char value);
int WriteConfigTemplate();
int SetConfigFileName();
int DeleteConfigFile();
int LoadParams();
int InitDataFiles();
int AppFirstRun(CCardPayDlg* window);

// The deployment defaults beside the program ("CardPayDefaults.txt",
// key=value lines in UTF-8): the template's identity and passwords, the
// default operator passwords. Empty when the key is missing.
std::string PayDefault(const char* key);

// Host path of the configuration file.
std::string ConfigHostPath();
