// The dialog templates of SharedUI as resources (RT_DIALOG rows).
#pragma once

#include <windows.h>

#include <cstddef>

namespace sharedui {

struct DialogResource {
    UINT id;
    const DLGTEMPLATE* dialog;
};

// One row per dialog: 102, 202, 206, 207, 208, 212 and 213.
const DialogResource* DialogTemplates(size_t* count);

}  // namespace sharedui
