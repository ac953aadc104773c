#include <gtest/gtest.h>

#include <memory>

#include "SystemTasks.h"
#include "TFactory.h"

TEST(SystemTasks, RegisteredUnderTheModuleForTheCommunicationThreads) {
    RegisterSystemTasks();
    std::map<std::string, std::string> modules = TFactory<CZrMsgBusBaseTask>::GetDllTaskMap();
    for (const char* name : {kLoginTaskName, kLogoutTaskName, kUpdateModulesTaskName, kUpdatePlatformTaskName,
                             kGetBlueTListTaskName, kBaseDataUpdateTaskName, kBaseDataAnalysisTaskName,
                             kUpdateHandleModulesTaskName}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(modules[name], kSystemModuleName);
        std::unique_ptr<CZrMsgBusBaseTask> task(TFactory<CZrMsgBusBaseTask>::CreateInstance(name));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->GetOwner(), kCommunicationOwner);
        EXPECT_EQ(task->GetPriority(), ZrTaskPriorityNormal);
        EXPECT_EQ(task->GetSyncFlag(), 0);
    }
    TFactory<CZrMsgBusBaseTask>::Removedll(kSystemModuleName);
    EXPECT_EQ(TFactory<CZrMsgBusBaseTask>::CreateInstance(kLoginTaskName), nullptr);
}

#include "CSystemBiz.h"
#include "GlobalBiz.h"

TEST(SystemFacade, LaunchQueuesTheTaskNameAndTheBusyFlagIsZeroWithoutBusiness) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        CSystemBiz biz;
        EXPECT_EQ(biz.GetSyncCommunicationFlag(), 0);
        EXPECT_EQ(biz.GetUserInfo(), theBiz.pUserInfo);
        biz.LaunchBaseDataAnalysis();
        biz.LaunchLogin();
    }
    std::string name;
    ASSERT_TRUE(theBiz.taskNames.Pop(name));
    EXPECT_EQ(name, kBaseDataAnalysisTaskName);
    ASSERT_TRUE(theBiz.taskNames.Pop(name));
    EXPECT_EQ(name, kLoginTaskName);
    CoUninitialize();
}
