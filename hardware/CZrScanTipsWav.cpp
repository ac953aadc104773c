/*
 * Starts a WAVE resource of the Hardware module by its id and returns without waiting for the end.
 */
#include "CZrScanTipsWav.h"

CZrScanTipsWav::CZrScanTipsWav() {}
CZrScanTipsWav::~CZrScanTipsWav() {}
CZrScanTipsWav& CZrScanTipsWav::operator=(const CZrScanTipsWav&) { return *this; }

void CZrScanTipsWav::PlayWav(unsigned id) {
    PlaySound(MAKEINTRESOURCE(id), GetModuleHandle(L"Hardware"), SND_RESOURCE | SND_ASYNC);
}
