// A pipe port set up the way a caller sets up CVL's port, with the printer's
// answers to the identification queued in the order they are asked.
#pragma once

#include "PluginHarness.h"

namespace printertest {

// Reads return with what has arrived as soon as anything has, else after
// `firstByteMs`; an emulator answering in real time gets longer.
inline void CvlTimeouts(HANDLE port, DWORD firstByteMs = 100) {
    COMMTIMEOUTS t{MAXDWORD, MAXDWORD, firstByteMs, 0, 0};
    SetCommTimeouts(port, &t);
}

// The model answer padded to the 20 bytes the model check reads, then the
// version answer.
inline std::string IdentifyAnswers(const std::string& model = "_QLM-V210", const std::string& version = "_VER V1.23") {
    std::string answer = model;
    answer.resize(20, '\0');
    return answer + version + std::string(1, '\0');
}

}  // namespace printertest
