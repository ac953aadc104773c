// GPS: one smoothed position from the GPS intermediate driver (terminal
// model "7100") or from the library's own NMEA reader (every other model).
// A sampler thread feeds the fix filter every five seconds.
#include <atomic>
#include <cmath>
#include <cwchar>
#include <mutex>

#include "DeviceInternal.h"
#include "NmeaGpsReader.h"
#include "PositionFilter.h"
#include "ZRDevice.h"
#include "oslayer/devices.h"
#include "oslayer/kernel.h"
#include "oslayer/text.h"

namespace zrdevice {
namespace {

constexpr DWORD kReopenPauseMs = 2000;
constexpr DWORD kSampleMs = 5000;
constexpr DWORD kMaximumAgeMs = 900 * 1000;
constexpr DWORD kJoinMs = 1000;
constexpr const wchar_t* kDriverModel = L"7100";

// A raw fix the filter can use: the call succeeded and the position lies in
// the northern and eastern hemispheres. The driver's valid bits are not asked
// for: the reader leaves a stale field at 0, which fails the rule anyway.
bool Usable(const GPS_POSITION& p, GpsFixFilter::Fix& fix) {
    return GpsFixFilter::FromDegrees(p.dblLongitude, p.dblLatitude, fix);
}

void WriteText(wchar_t* out, const wchar_t* text) {
    if (out) wcscpy(out, text);
}

void WriteDegrees(wchar_t* out, int microDegrees) {
    if (out) wsprintf(out, L"%d.%06d", microDegrees / 1000000, microDegrees % 1000000);
}

class GpsContext {
public:
    ~GpsContext() { Shutdown(); }

    int Open(wchar_t* error);
    void Close();
    int Coord(wchar_t* longitude, wchar_t* latitude, wchar_t* error);

private:
    static DWORD SamplerMain(LPVOID self);
    void Sample();
    bool StartSampler();
    void StopSampler();
    void CloseSource();
    void Shutdown();

    std::recursive_mutex m_control;  // opening and closing
    std::atomic<int> m_open{0};
    std::atomic<bool> m_ownReader{false};  // once set, kept for the process
    HANDLE m_sampler = nullptr;
    HANDLE m_stop = nullptr;
    HANDLE m_device = nullptr;  // the intermediate driver, when it is the source
    NmeaGpsReader m_reader;

    std::mutex m_filterLock;  // the sampler writes what GetGpsCoord reads
    GpsFixFilter m_filter;
};

int GpsContext::Open(wchar_t* error) {
    std::lock_guard<std::recursive_mutex> lock(m_control);
    Close();
    Sleep(kReopenPauseMs);

    wchar_t type[8] = {};
    if (!SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof type, type, 0)) type[0] = 0;
    if (!wcsstr(type, kDriverModel)) m_ownReader = true;

    if (SetModulePower(Module::Gps, true)) {
        if (m_ownReader) {
            m_open = m_reader.Open() == 0 ? 1 : 0;
        } else {
            m_device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
            m_open = m_device ? 1 : 0;
        }
        // A source without its sampler would never be closed again.
        if (m_open && !StartSampler()) {
            CloseSource();
            m_open = 0;
        }
    }
    if (m_open) return m_open;
    if (error) wsprintf(error, L"%02X", GetLastError());
    return 0;
}

void GpsContext::Close() {
    std::lock_guard<std::recursive_mutex> lock(m_control);
    if (m_open) {
        // The sampler goes first, so it never asks a closed source.
        StopSampler();
        CloseSource();
        {
            std::lock_guard<std::mutex> filterLock(m_filterLock);
            m_filter.Reset();
        }
        m_open = 0;
    }
    SetModulePower(Module::Gps, false);
}

int GpsContext::Coord(wchar_t* longitude, wchar_t* latitude, wchar_t* error) {
    if (!m_open) {
        WriteText(error, L"02");
        Open(error);
        return 0;
    }
    GpsFixFilter::Fix mean;
    bool valid;
    {
        std::lock_guard<std::mutex> lock(m_filterLock);
        mean = m_filter.Mean();
        valid = m_filter.Valid();
    }
    WriteDegrees(longitude, mean.longitude);
    WriteDegrees(latitude, mean.latitude);
    if (!valid) WriteText(error, L"01");
    return valid ? 1 : 0;
}

bool GpsContext::StartSampler() {
    if (!m_stop) m_stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!m_stop) return false;
    ResetEvent(m_stop);
    if (!m_sampler) m_sampler = CreateThread(nullptr, 0, SamplerMain, this, 0, nullptr);
    return m_sampler != nullptr;
}

void GpsContext::StopSampler() {
    if (m_sampler) {
        SetEvent(m_stop);
        if (WaitForSingleObject(m_sampler, kJoinMs) == WAIT_TIMEOUT) {
            Trace(L"CloseGPS: the sampler thread is slow to end, still waiting\r\n");
            WaitForSingleObject(m_sampler, INFINITE);
        }
        CloseHandle(m_sampler);
        m_sampler = nullptr;
    }
    if (m_stop) {
        CloseHandle(m_stop);
        m_stop = nullptr;
    }
}

void GpsContext::CloseSource() {
    if (m_ownReader) {
        m_reader.Close();
    } else if (m_device) {
        GPSCloseDevice(m_device);
        m_device = nullptr;
    }
}

// At unload: the threads end, the module's power stays as it is.
void GpsContext::Shutdown() {
    std::lock_guard<std::recursive_mutex> lock(m_control);
    if (!m_open) return;
    StopSampler();
    CloseSource();
    m_open = 0;
}

DWORD GpsContext::SamplerMain(LPVOID self) {
    auto* context = static_cast<GpsContext*>(self);
    while (WaitForSingleObject(context->m_stop, kSampleMs) == WAIT_TIMEOUT) context->Sample();
    return 0;
}

void GpsContext::Sample() {
    GPS_POSITION position{};
    position.dwVersion = GPS_VERSION_1;
    position.dwSize = sizeof position;
    bool answered = m_ownReader ? m_reader.Position(position, kMaximumAgeMs)
                                : GPSGetPosition(m_device, &position, kMaximumAgeMs, 0) == ERROR_SUCCESS;
    GpsFixFilter::Fix fix;
    bool usable = answered && Usable(position, fix);
    std::lock_guard<std::mutex> lock(m_filterLock);
    if (usable)
        m_filter.Step(fix);
    else
        m_filter.NoFix();
}

GpsContext g_gps;

}  // namespace
}  // namespace zrdevice

using zrdevice::g_gps;

ZRDEVICE_API int OpenGPS(wchar_t* error) { return g_gps.Open(error); }

ZRDEVICE_API int CloseGPS() {
    g_gps.Close();
    return 1;
}

ZRDEVICE_API int GetGpsCoord(wchar_t* longitude, wchar_t* latitude, wchar_t* error) {
    return g_gps.Coord(longitude, latitude, error);
}

ZRDEVICE_API int IsGpsAlive() { return 1; }
