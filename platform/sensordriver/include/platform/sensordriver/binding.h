#pragma once
// Binds the sensor driver and device-list libraries (and the simulation's control interface)
// by name at run time. A file name without '/' is looked up next to the executable first,
// then through the system's library search (LD_LIBRARY_PATH, the caller's run path). A missing
// library or function leaves the binding unloaded with a clear message; nothing is called
// through a null pointer by the binding itself.

#include "platform/sensordriver/qpxcontrol2.h"
#include "platform/sensordriver/simcontrol.h"
#include "platform/sensordriver/tvqpxz.h"

#include <string>
#include <vector>

namespace platform::sensordriver {

inline constexpr const char* kDriverLibraryName = "libtvqpxz.so";
inline constexpr const char* kDeviceListLibraryName = "libQPXControl2.so";
inline constexpr const char* kSimulationLibraryName = "libqpxsensorsim.so";

// The folder of the running executable with a trailing '/', or empty when unknown.
std::string ExecutableFolder();

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // False with Error() set when the library cannot be found or loaded.
    bool Open(const std::string& fileName);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // The address of a symbol of the library or its dependencies; nullptr when missing.
    void* Find(const char* symbol) const;
    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

struct DriverFunctions {
#define QPX_DRIVER_POINTER(name, params, args) decltype(&::name) name = nullptr;
    TVQPXZ_FUNCTIONS(QPX_DRIVER_POINTER)
#undef QPX_DRIVER_POINTER
};

struct DeviceListFunctions {
#define QPX_DEVICELIST_POINTER(name, params, args) decltype(&::name) name = nullptr;
    QPXCONTROL2_FUNCTIONS(QPX_DEVICELIST_POINTER)
#undef QPX_DEVICELIST_POINTER
};

struct SimulationFunctions {
#define QPX_SIM_POINTER(ret, name, params, args) decltype(&::name) name = nullptr;
    QPXSIM_FUNCTIONS(QPX_SIM_POINTER)
#undef QPX_SIM_POINTER
};

// One library with every function of its table bound. Use through -> once Load succeeded.
template <typename Functions>
class BoundLibrary {
public:
    // Loads and binds; false with Error() set. Loading again first drops the old binding.
    bool Load(const std::string& fileName);
    bool IsLoaded() const { return loaded_; }
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return library_.Path(); }
    const Functions* operator->() const { return &functions_; }
    const Functions& Get() const { return functions_; }

protected:
    SharedLibrary library_;

private:
    Functions functions_{};
    bool loaded_ = false;
    std::string error_;
};

// The sensor instrument driver. When the loaded library is the simulation, it is handed the
// process's clock (platform::CurrentClock()), so a test's virtual clock drives its timing.
class DriverLibrary : public BoundLibrary<DriverFunctions> {
public:
    bool Load(const std::string& fileName = kDriverLibraryName);
};

class DeviceListLibrary : public BoundLibrary<DeviceListFunctions> {
public:
    bool Load(const std::string& fileName = kDeviceListLibraryName);
};

// The simulation's test-only control interface, with a few conveniences for tests.
class SimulationControl : public BoundLibrary<SimulationFunctions> {
public:
    bool Load(const std::string& fileName = kSimulationLibraryName);
    // Hands the simulation the process's clock (platform::CurrentClock()).
    void UseProcessClock() const;
    std::vector<std::string> Calls() const;
    std::string Call(int index) const;
};

extern template class BoundLibrary<DriverFunctions>;
extern template class BoundLibrary<DeviceListFunctions>;
extern template class BoundLibrary<SimulationFunctions>;

}  // namespace platform::sensordriver
