/*
 * Gathers the strings, dialogs and bitmaps of SharedUI into one resource table and looks texts up
 * in it. ResourceInstance and LoadText both go through Resources, so whichever runs first
 * registers the table.
 */
#include "SharedUIResources.h"

#include <vector>

#include "resources/DialogTemplates.h"
#include "resources/StatusBitmaps.h"

namespace sharedui {
namespace {

const oslayer::resource::StringEntry kStrings[] = {
    {IDS_PROJNAME, L"SharedUI"}, {IDS_ERROR, L"错误"},           {IDS_DONE, L"完成"},
    {IDS_PROGRESS, L"进行 %1!d!%%"}, {IDS_APPTITLE, L"TovrikPDA系统"}, {IDS_READY, L"就绪"},
};

// Dialog rows point at the template structure itself, bitmap rows at finished image bytes.
std::vector<oslayer::resource::DataEntry> DataRows() {
    std::vector<oslayer::resource::DataEntry> rows;
    size_t count = 0;
    const DialogResource* dialogs = DialogTemplates(&count);
    for (size_t i = 0; i < count; ++i)
        rows.push_back({RT_DIALOG, MAKEINTRESOURCE(dialogs[i].id), dialogs[i].dialog, sizeof(DLGTEMPLATE)});
    const BitmapBytes* bitmaps = StatusBitmaps(&count);
    for (size_t i = 0; i < count; ++i)
        rows.push_back({RT_BITMAP, MAKEINTRESOURCE(bitmaps[i].id), bitmaps[i].data, bitmaps[i].size});
    return rows;
}

// Registered on first use rather than by a static initialiser: the module
// handle of the code is only known once it is loaded.
const oslayer::resource::ModuleResources& Resources() {
    // Static, because the table below is given a bare pointer to these rows.
    static const std::vector<oslayer::resource::DataEntry> rows = DataRows();
    static const oslayer::resource::ModuleResources resources(&resources, kStrings, sizeof(kStrings) / sizeof(kStrings[0]),
                                                              rows.data(), rows.size());
    return resources;
}

}  // namespace

HINSTANCE ResourceInstance() { return Resources().Module(); }

std::wstring LoadText(UINT id) {
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadString returns a pointer to the stored text and its length.
    // That text need not end in a null, hence the length in the copy.
    const int n = ::LoadString(ResourceInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text ? std::wstring(text, size_t(n)) : std::wstring();
}

}  // namespace sharedui
