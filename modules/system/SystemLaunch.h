// How the views start the module's tasks and look at Business's periodic
// work: by name through Business's message bus.
#pragma once

#include <string>

#include "CThreadMessageBus.h"
#include "CThreadSyncCommunication.h"
#include "GlobalBiz.h"

inline void LaunchSystemTask(const std::string& name) {
    theBiz.taskNames.Push(name);
    if (theBiz.pThreadMessageBus) theBiz.pThreadMessageBus->SetOtherEvent();
}

// 1 while a periodic task runs; 0 when there is no periodic thread.
inline int SyncCommunicationBusy() {
    return theBiz.pThreadSyncCommunication ? theBiz.pThreadSyncCommunication->GetBusyFlag() : 0;
}
