// The module's task names, registered with the factory when the library loads.
#include "CZrBaseDataUpdateFileAnalysisTask.h"
#include "CZrBaseDataUpdateTask.h"
#include "CZrLoginTask.h"
#include "CZrLogoutTask.h"
#include "CZrSystemGetBlueTList.h"
#include "CZrUpdateHandleModulesTask.h"
#include "CZrUpdateModulesTask.h"
#include "CZrUpdatePlatformTask.h"
#include "SystemTasks.h"
#include "TFactory.h"

namespace {

// Every instantiation is an ordinary function, so its address fits the create pointer of the
// table; each call yields a new heap object.
template <class Task>
CZrMsgBusBaseTask* Create() {
    return new Task();
}

struct Registration {
    const char* name;
    CZrMsgBusBaseTask* (*create)();
};

// The upload task registers itself beside its view.
constexpr Registration kTasks[] = {
    {kLoginTaskName, &Create<CZrLoginTask>},
    {kLogoutTaskName, &Create<CZrLogoutTask>},
    {kUpdateModulesTaskName, &Create<CZrUpdateModulesTask>},
    {kUpdatePlatformTaskName, &Create<CZrUpdatePlatformTask>},
    {kGetBlueTListTaskName, &Create<CZrSystemGetBlueTList>},
    {kBaseDataUpdateTaskName, &Create<CZrBaseDataUpdateTask>},
    {kBaseDataAnalysisTaskName, &Create<CZrBaseDataUpdateFileAnalysisTask>},
    {kUpdateHandleModulesTaskName, &Create<CZrUpdateHandleModulesTask>},
};

// The initialiser runs the loop once, at static initialisation. The table is constexpr, so it is
// filled before the lambda reads it.
const bool g_registered = [] {
    for (const Registration& task : kTasks) TFactory<CZrMsgBusBaseTask>::Regist(kSystemModuleName, task.name, task.create);
    return true;
}();

}  // namespace

// Does no registering itself: a call to it makes the linker take this object file from a static
// library, and the initialiser above comes with it.
void RegisterSystemTasks() { (void)g_registered; }
