// The GPS receiver and its filtered position.
#pragma once

#include <windows.h>

class CZrGPS {
public:
    CZrGPS();
    ~CZrGPS();
    CZrGPS& operator=(const CZrGPS& other);

    static int OpenGPS(wchar_t* error);
    // The argument is not used; the device library's close takes none.
    static int CloseGPS(wchar_t* unused);
    // 1 with a valid fix in the two texts.
    static int GetGpsCoord(wchar_t* longitude, wchar_t* latitude, wchar_t* error);
    static int IsGpsAlive();
};
