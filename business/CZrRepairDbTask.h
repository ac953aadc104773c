// Closes the two process-wide databases, repairs both files and opens them
// again, while no queued task runs and no statement is in flight.
#pragma once

#include "CZrMsgBusBaseTask.h"

class CZrRepairDbTask : public CZrMsgBusBaseTask {
public:
    CZrRepairDbTask();
    explicit CZrRepairDbTask(DWORD owner);
    int Execute(HWND frame) override;
};
