// A module-wide cache of two [SOFT_INFO] values for the module installation,
// read from McConfig.ini once per process.
#pragma once

class ModuleUpdateConfig {
public:
    enum Row { MODULES_URL = 0, MODULES_DOWNLOAD_FILE = 1 };
    // The cached text of the row, valid for the life of the process.
    static const wchar_t* GetValue(int row);
};
