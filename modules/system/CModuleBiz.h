// The generic facade of a module: its data access and its web service
// joined, plus the launch of tasks by name.
#pragma once

#include <string>

#include "BaseUserInfo.h"
#include "GlobalBiz.h"

template <class DA, class SVC>
class CModuleBiz : public DA, public SVC {
public:
    CModuleBiz() = default;
    CModuleBiz(const CModuleBiz&) = default;
    CModuleBiz& operator=(const CModuleBiz&) = default;
    ~CModuleBiz() override = default;

    // Business creates the task registered under the name and runs it.
    void Launch(std::string name) {
        theBiz.taskNames.Push(name);
        if (theBiz.pThreadMessageBus) theBiz.pThreadMessageBus->SetOtherEvent();
    }
    BaseUserInfo* GetUserInfo() { return theBiz.pUserInfo; }
    // 1 while a periodic task runs; 0 when there is no periodic thread.
    int GetSyncCommunicationFlag() {
        return theBiz.pThreadSyncCommunication ? theBiz.pThreadSyncCommunication->GetBusyFlag() : 0;
    }
};
