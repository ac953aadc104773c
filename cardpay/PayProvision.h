// Provisioning at the start of a run: TermID.dat, system.txt and EnvFile
// dropped beside the program go into the configuration file.
#pragma once

void LoadStartupParams();
int ReadTermIdFile(char* merchantNo, char* terminalNo);
int ImportSystemTxt();
int GetProvisionItem(const char* key, char* value);
int GetEnvParam(const char* name, char* value, int minLength, int maxLength, int flags);
int ImportEnvFile();
