#include <gtest/gtest.h>

#include <memory>

#include "SystemTasks.h"
#include "TFactory.h"

TEST(SystemTasks, RegisteredUnderTheModuleForTheCommunicationThreads) {
    RegisterSystemTasks();
    // This is a copy of the map, so looking up a missing name with [] adds an empty entry to the
    // copy and fails the comparison without touching the factory.
    std::map<std::string, std::string> modules = TFactory<CZrMsgBusBaseTask>::GetDllTaskMap();
    for (const char* name : {kLoginTaskName, kLogoutTaskName, kUpdateModulesTaskName, kUpdatePlatformTaskName,
                             kGetBlueTListTaskName, kBaseDataUpdateTaskName, kBaseDataAnalysisTaskName,
                             kUpdateHandleModulesTaskName}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(modules[name], kSystemModuleName);
        // The caller owns the created task, so it is held in a unique_ptr.
        std::unique_ptr<CZrMsgBusBaseTask> task(TFactory<CZrMsgBusBaseTask>::CreateInstance(name));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->GetOwner(), kCommunicationOwner);
        EXPECT_EQ(task->GetPriority(), ZrTaskPriorityNormal);
        EXPECT_EQ(task->GetSyncFlag(), 0);
    }
    // Removing the module by name drops its tasks, after which creating one gives null. It also
    // keeps the registration from leaking into other tests.
    TFactory<CZrMsgBusBaseTask>::Removedll(kSystemModuleName);
    EXPECT_EQ(TFactory<CZrMsgBusBaseTask>::CreateInstance(kLoginTaskName), nullptr);
}

#include "CSystemBiz.h"
#include "GlobalBiz.h"

// The inner block destroys the facade before COM is closed. The queued names outlive it because
// they sit in theBiz, and they come out in the order of the launches.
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

#include "CZrBluetooth.h"
#include "CZrSystemGetBlueTList.h"
#include "SystemState.h"
#include "SystemTestSupport.h"
#include "ZrMessageDef.h"
#include "oslayer/devicesim.h"

// The task splits its result: the text goes to SystemState and only the number of devices travels
// in the notice.
TEST(BluetoothListTask, ListingGoesToTheModuleStateAndTheCountToTheFrame) {
    ASSERT_EQ(CZrBluetooth::BthPowerOn(), 1);
    oslayer::devicesim::BtAdd({L"Printer1", 0x0019A1B2C3D4ull, "1234", true});
    oslayer::devicesim::BtAdd({L"Scale", 0x001122334455ull, "0000", true});
    systest::NoticeFrame frame;
    CZrSystemGetBlueTList task;
    EXPECT_EQ(task.Execute(frame.Handle()), 1);
    systest::Notice n = frame.Only();
    EXPECT_EQ(n.wParam, TASK_BLUETOOTH_LIST);
    EXPECT_EQ(n.lParam, 2);
    std::wstring list = SystemState::GetBlueToothList();
    // The address becomes twelve lower-case hex digits with leading zeros kept, so 0x001122334455
    // is listed as 001122334455.
    EXPECT_NE(list.find(L"(Printer1)0019a1b2c3d4"), std::wstring::npos);
    EXPECT_NE(list.find(L"(Scale)001122334455"), std::wstring::npos);
}
