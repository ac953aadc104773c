#include "HttpErrorText.h"

#include "HttpErrorTextTable.h"

std::wstring LookupHttpErrorText(int32_t code) {
    std::wstring text;
    if (code == 0) return text;
    // Every slot is visited; a later match replaces an earlier one.
    for (const HttpErrorTextSlot& slot : HttpErrorTextTable) {
        if (slot.code != code) continue;
        text = slot.name ? slot.name : L"";
        if (slot.description) text += slot.description;
    }
    return text;
}
