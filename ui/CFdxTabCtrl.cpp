/*
 * Defines the tab control's defaulted constructor and destructor; behaviour comes from
 * CFdxFocusCtrl.
 */
#include "CFdxTabCtrl.h"

CFdxTabCtrl::CFdxTabCtrl() = default;

CFdxTabCtrl::~CFdxTabCtrl() = default;
