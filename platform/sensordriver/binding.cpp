/*
 * Opens a shared library at run time, looks up a table of functions by name and keeps the pointers
 * only if the whole table is found. BoundLibrary::Load drives this: SharedLibrary::Open finds the
 * file, BindAll fills the table, and then either loaded_ is set or the table is cleared and the
 * library closed. DriverLibrary also passes the process clock to a library that accepts one, and
 * SimulationControl reads back call texts. The pointers are null until a Load succeeds, so callers
 * check its result first.
 */
#include "platform/sensordriver/binding.h"

#include "platform/clock.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

namespace platform::sensordriver {

namespace {

// The overloads are chosen by the type of a null pointer; the argument itself is never read.
const char* DescriptionOf(const DriverFunctions*) { return "sensor driver library"; }
const char* DescriptionOf(const DeviceListFunctions*) { return "device-list library"; }
const char* DescriptionOf(const SimulationFunctions*) { return "sensor simulation library"; }

// Looks every name up; returns how many are missing and the first missing name.
template <typename Pointer>
void BindOne(const SharedLibrary& library, Pointer& pointer, const char* name, int& missing, std::string& firstMissing)
{
    pointer = reinterpret_cast<Pointer>(library.Find(name));
    // The count goes up only for a null pointer, and its old value is 0 only the first time, so
    // the first missing name is kept.
    if (!pointer && missing++ == 0)
        firstMissing = name;
}

void BindAll(const SharedLibrary& library, DriverFunctions& f, int& missing, std::string& first)
{
// Each table entry becomes one BindOne call, with the name used both as the member and, through
// #name, as the symbol text.
#define QPX_BIND(name, params, args) BindOne(library, f.name, #name, missing, first);
    TVQPXZ_FUNCTIONS(QPX_BIND)
#undef QPX_BIND
}

void BindAll(const SharedLibrary& library, DeviceListFunctions& f, int& missing, std::string& first)
{
#define QPX_BIND(name, params, args) BindOne(library, f.name, #name, missing, first);
    QPXCONTROL2_FUNCTIONS(QPX_BIND)
#undef QPX_BIND
}

void BindAll(const SharedLibrary& library, SimulationFunctions& f, int& missing, std::string& first)
{
#define QPX_BIND(ret, name, params, args) BindOne(library, f.name, #name, missing, first);
    QPXSIM_FUNCTIONS(QPX_BIND)
#undef QPX_BIND
}

std::uint64_t ProcessClockMs(void*)
{
    // The clock is fetched on each call, so one installed after the handover is followed too.
    return platform::CurrentClock().NowMs();
}

void HandClock(const SharedLibrary& library)
{
    if (auto set = reinterpret_cast<decltype(&::qpxsim_SetClockSource)>(library.Find("qpxsim_SetClockSource")))
        set(&ProcessClockMs, nullptr);
}

}  // namespace

std::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating NUL, so the path is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

SharedLibrary::~SharedLibrary()
{
    Close();
}

bool SharedLibrary::Open(const std::string& fileName)
{
    Close();
    error_.clear();
    std::string localError;
    if (fileName.find('/') == std::string::npos) {
        const std::string local = ExecutableFolder() + fileName;
        // With an empty folder the local path would be the bare name, and access would test the
        // current directory instead.
        if (!ExecutableFolder().empty() && access(local.c_str(), F_OK) == 0) {
            // RTLD_NOW makes unresolved functions fail here rather than at their first call.
            handle_ = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle_) {
                path_ = local;
                return true;
            }
            const char* e = dlerror();
            localError = e ? e : "unknown error";
        }
    }
    handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) {
        path_ = fileName;
        return true;
    }
    const char* e = dlerror();
    // A copy beside the executable that failed to load explains more than the later search, so its
    // error wins.
    error_ = localError.empty() ? std::string(e ? e : "unknown error") : localError;
    return false;
}

void SharedLibrary::Close()
{
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

void* SharedLibrary::Find(const char* symbol) const
{
    // On Linux a null handle means RTLD_DEFAULT, and dlsym would search the whole process.
    return handle_ ? dlsym(handle_, symbol) : nullptr;
}

template <typename Functions>
bool BoundLibrary<Functions>::Load(const std::string& fileName)
{
    // Cleared before Open, which closes the old library and leaves its function pointers dangling.
    loaded_ = false;
    functions_ = Functions{};
    error_.clear();
    const char* what = DescriptionOf(static_cast<const Functions*>(nullptr));
    if (!library_.Open(fileName)) {
        error_ = std::string("Cannot load the ") + what + " \"" + fileName + "\": " + library_.Error();
        return false;
    }
    int missing = 0;
    std::string first;
    BindAll(library_, functions_, missing, first);
    if (missing > 0) {
        // Built before Close, which clears the path. With three missing, the text ends in "and 2
        // more".
        error_ = std::string("The ") + what + " \"" + library_.Path() + "\" lacks the function " + first;
        if (missing > 1)
            error_ += " and " + std::to_string(missing - 1) + " more";
        functions_ = Functions{};
        library_.Close();
        return false;
    }
    loaded_ = true;
    return true;
}

template class BoundLibrary<DriverFunctions>;
template class BoundLibrary<DeviceListFunctions>;
template class BoundLibrary<SimulationFunctions>;

bool DriverLibrary::Load(const std::string& fileName)
{
    if (!BoundLibrary::Load(fileName))
        return false;
    // Only the simulation has this; a real driver keeps its own time.
    HandClock(library_);
    return true;
}

bool DeviceListLibrary::Load(const std::string& fileName)
{
    return BoundLibrary::Load(fileName);
}

bool SimulationControl::Load(const std::string& fileName)
{
    return BoundLibrary::Load(fileName);
}

void SimulationControl::UseProcessClock() const
{
    if (IsLoaded())
        Get().qpxsim_SetClockSource(&ProcessClockMs, nullptr);
}

std::string SimulationControl::Call(int index) const
{
    if (!IsLoaded())
        return {};
    // The first call, without a buffer, only asks for the length. A length of 5 gives a 6-byte
    // buffer with room for the NUL, cut back to 5 afterwards.
    const std::int32_t length = Get().qpxsim_CallText(index, nullptr, 0);
    if (length < 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    Get().qpxsim_CallText(index, text.data(), static_cast<std::int32_t>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::vector<std::string> SimulationControl::Calls() const
{
    std::vector<std::string> calls;
    if (!IsLoaded())
        return calls;
    const std::int32_t count = Get().qpxsim_CallCount();
    for (std::int32_t i = 0; i < count; ++i)
        calls.push_back(Call(i));
    return calls;
}

}  // namespace platform::sensordriver
