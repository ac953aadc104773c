/*
 * Forwards the GPS calls to ZRDevice through Call; without the library or the export they give 0
 * and leave the caller's texts unwritten.
 */
#include "CZrGPS.h"

#include "DeviceExports.h"

namespace ex = hardware::exports;
using hardware::Call;

CZrGPS::CZrGPS() {}
CZrGPS::~CZrGPS() {}
CZrGPS& CZrGPS::operator=(const CZrGPS&) { return *this; }

int CZrGPS::OpenGPS(wchar_t* error) { return Call(ex::OpenGPS, error); }
int CZrGPS::CloseGPS(wchar_t*) { return Call(ex::CloseGPS); }
int CZrGPS::GetGpsCoord(wchar_t* longitude, wchar_t* latitude, wchar_t* error) {
    return Call(ex::GetGpsCoord, longitude, latitude, error);
}
int CZrGPS::IsGpsAlive() { return Call(ex::IsGpsAlive); }
