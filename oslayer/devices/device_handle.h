// Inside the device simulation: an open device behind a handle.
#pragma once

#include <memory>

#include "devices/sim.h"
#include "oslayer/kernel.h"

namespace oslayer::devices {

class SerialPort;

class DeviceHandle : public KernelObject {
public:
    DeviceHandle(std::shared_ptr<Driver> driver, std::shared_ptr<SerialPort> port, uint64_t session, DWORD access)
        : driver_(std::move(driver)), port_(std::move(port)), session_(session), access_(access) {}
    ~DeviceHandle() override;
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;

    const char* Kind() const override { return "Device"; }
    const std::shared_ptr<Driver>& GetDriver() const { return driver_; }
    const std::shared_ptr<SerialPort>& Port() const { return port_; }
    uint64_t Session() const { return session_; }
    DWORD Access() const { return access_; }

private:
    std::shared_ptr<Driver> driver_;
    std::shared_ptr<SerialPort> port_;
    uint64_t session_;
    DWORD access_;
};

// The device behind a handle, or nullptr with ERROR_INVALID_HANDLE.
std::shared_ptr<DeviceHandle> LookupDevice(HANDLE h);
// False, with the last error set, when the device has gone or is failing.
bool DeviceUsable(const Driver& driver);

}  // namespace oslayer::devices
