// Every view class of the system module.
#pragma once

#include "CAddressViews.h"
#include "CBluetoothView.h"
#include "CDataUploadView.h"
#include "CLoginView.h"
#include "CLogoutView.h"
#include "CModuleListView.h"
#include "COtherSettingsView.h"
#include "CPlateView.h"
#include "CSettingsViews.h"
