// Sound: nothing is played; every PlaySound is recorded with its virtual
// time, and the wave output keeps its volume.
#include <mutex>

#include "devices/sim.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"
#include "oslayer/files.h"

namespace oslayer::devices {
namespace {

// The mutex guards the record list and both volumes. The two volumes are separate:
// waveOutSetVolume changes waveVolume, while AudioUpdateFromRegistry copies the registry value
// into appliedVolume, so setting one leaves the other alone.
struct Sound {
    std::mutex mutex;
    std::vector<devicesim::SoundRecord> records;
    DWORD waveVolume = 0x99999999u;
    DWORD appliedVolume = 0x99999999u;
};

// Built on first use and never deleted, so a call made while the process shuts down still finds a
// live mutex.
Sound& S() {
    static auto* sound = new Sound;
    return *sound;
}

// An id is a pointer value below 0x10000, so 0x0065 is an id and a real string address is not.
// Null passes too, which is why PlaySound tests for null before calling this.
bool IsResourceId(LPCWSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

void Record(devicesim::SoundRecord record) {
    record.atMs = clock::NowMs();
    Sound& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // One record goes in and at most one comes out, so the list holds 1000 entries at most: the
    // 1001st pushes out the oldest.
    s.records.push_back(std::move(record));
    // A terminal plays a tip per scan for days; the newest are what matter.
    if (s.records.size() > 1000) s.records.erase(s.records.begin());
}

// Device 0 or a null handle is the one wave output.
MMRESULT WaveReady(HWAVEOUT device) {
    if (reinterpret_cast<uintptr_t>(device) != 0) return MMSYSERR_BADDEVICEID;
    // A general failure left as the last error becomes MMSYSERR_ERROR; any other reason counts as
    // a missing driver.
    if (!ServiceReady(L"WAVE", ERROR_SERVICE_NOT_ACTIVE)) return GetLastError() == ERROR_GEN_FAILURE ? MMSYSERR_ERROR : MMSYSERR_NODRIVER;
    return MMSYSERR_NOERROR;
}

}  // namespace
}  // namespace oslayer::devices

using namespace oslayer::devices;

BOOL PlaySound(LPCWSTR sound, HMODULE module, DWORD flags) {
    if (!ServiceReady(L"WAVE", ERROR_SERVICE_NOT_ACTIVE)) return FALSE;
    oslayer::devicesim::SoundRecord record;
    record.flags = flags;
    if (!sound) {
        // A null name is a request to stop. It is recorded with its flags alone, even if they ask
        // for a resource.
        record.stop = true;
    } else if ((flags & SND_RESOURCE) == SND_RESOURCE) {
        if (!IsResourceId(sound)) {
            record.sound = sound;
        } else {
            record.resourceId = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(sound));
        }
        wchar_t path[MAX_PATH] = {};
        // The module path is resolved before recording, so a module that can't be found leaves no
        // record behind.
        if (!GetModuleFileName(module, path, MAX_PATH)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        record.module = path;
    } else {
        // Without SND_RESOURCE the name must be a real string. A small integer would be read as an
        // address in the assignment below.
        if (IsResourceId(sound)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        record.sound = sound;
    }
    Record(std::move(record));
    return TRUE;
}

// There is no module argument here, so the resource bits are cleared and the name is taken as a
// plain string.
BOOL sndPlaySound(LPCWSTR sound, UINT flags) { return PlaySound(sound, nullptr, flags & ~SND_RESOURCE); }

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
    // MMSYSERR_NOERROR is zero, so only a real error returns early.
    if (MMRESULT r = WaveReady(device)) return r;
    Sound& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.waveVolume = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume) {
    if (MMRESULT r = WaveReady(device)) return r;
    if (!volume) return MMSYSERR_ERROR;
    Sound& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    *volume = s.waveVolume;
    return MMSYSERR_NOERROR;
}

UINT waveOutGetNumDevs() { return WaveReady(nullptr) == MMSYSERR_NOERROR ? 1 : 0; }

void AudioUpdateFromRegistry() {
    if (!ServiceReady(L"WAVE", ERROR_SERVICE_NOT_ACTIVE)) return;
    DWORD volume = 0;
    // If the value can't be read, the volume applied earlier stays in force.
    if (!ReadRegistryDword(HKEY_CURRENT_USER, L"ControlPanel\\Volume", L"Volume", volume)) return;
    Sound& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.appliedVolume = volume;
}

namespace oslayer::devicesim {

std::vector<SoundRecord> RecordedSounds() {
    Sound& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The copy is made under the lock, so the caller can walk it while other threads go on
    // recording.
    return s.records;
}

void ClearRecordedSounds() {
    Sound& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.records.clear();
}

DWORD WaveVolume() {
    Sound& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.waveVolume;
}

DWORD AppliedVolume() {
    Sound& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.appliedVolume;
}

}  // namespace oslayer::devicesim
