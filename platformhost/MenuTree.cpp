/*
 * Reads the dispatcher's menu depth-first into MenuItem nodes that own their children.
 * ReadMenuTree fetches the root under key -1, then ReadChildren asks for index 0, 1, 2 and so on
 * until the dispatcher fails. Texts are copied, so the tree needs no dispatcher afterwards.
 */
#include "MenuTree.h"

#include "ComRef.h"

namespace {

// A dispatcher that answers every index would otherwise keep us reading.
constexpr int kMaxDepth = 8;
constexpr ULONG kMaxChildren = 64;

bool ReadInfo(IZrMenuDisp* dispatcher, LONG key, MenuItem& item) {
    ULONG moduleIndex = 0, funcKey = 0, param = 0, hasUpdate = 0, mandatory = 0;
    CLSID clsid = GUID_NULL;
    BstrOut moduleName, menuName, subTitle, textParam;
    HRESULT hr = dispatcher->GetMenuInfo(key, &moduleIndex, &clsid, moduleName.Out(), menuName.Out(), subTitle.Out(),
                                         &funcKey, &param, textParam.Out(), &hasUpdate, &mandatory);
    if (FAILED(hr)) return false;
    item.key = key;
    item.moduleIndex = moduleIndex;
    item.clsid = clsid;
    item.moduleName = moduleName.Text();
    item.text = menuName.Text();
    item.subTitle = subTitle.Text();
    if (item.subTitle.empty()) item.subTitle = item.text;
    item.funcKey = funcKey;
    item.param = param;
    item.textParam = textParam.Text();
    return true;
}

void ReadChildren(IZrMenuDisp* dispatcher, MenuItem& parent, int depth) {
    // The root's rows are read at depth 0, so at most eight levels lie below it.
    if (depth >= kMaxDepth) return;
    for (ULONG i = 0; i < kMaxChildren; ++i) {
        LONG key = -1;
        ULONG hasUpdate = 0, mandatory = 0;
        BstrOut name;
        if (FAILED(dispatcher->GetMenu(parent.key, i, &key, name.Out(), &hasUpdate, &mandatory))) break;
        MenuItem child;
        // A row whose details cannot be read is still listed, under the name GetMenu gave.
        if (!ReadInfo(dispatcher, key, child)) {
            child.key = key;
            child.text = child.subTitle = name.Text();
        }
        // Key -1 means the root, so descending into it would read the whole menu again.
        if (key >= 0) ReadChildren(dispatcher, child, depth + 1);
        parent.children.push_back(std::move(child));
    }
}

}  // namespace

std::unique_ptr<MenuItem> ReadMenuTree(IZrMenuDisp* dispatcher) {
    if (!dispatcher) return nullptr;
    auto root = std::make_unique<MenuItem>();
    if (!ReadInfo(dispatcher, -1, *root)) return nullptr;
    root->key = -1;
    ReadChildren(dispatcher, *root, 0);
    return root;
}
