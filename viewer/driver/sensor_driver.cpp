/*
 * Hands out the function table through which driver calls go. Tvqpxz() picks a replacement table
 * first, then the loaded library, and otherwise a table of functions that report
 * kDriverNotLoadedStatus. BindSensorDriver keeps the load error in one shared string, and the
 * error-message entry of that last table copies it out, so a failed load can be reported like a
 * failed driver call.
 */
#include "driver/sensor_driver.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "runtime/basic.h"

namespace sentavo {

namespace {

using platform::sensordriver::DriverFunctions;
using platform::sensordriver::DriverLibrary;

std::string& LoadError()
{
    static std::string error = "The sensor driver library has not been loaded.";
    return error;
}

#define QPX_MISSING_FUNCTION(name, params, args)          \
    std::int32_t Missing_##name params                    \
    {                                                     \
        std::ignore = std::forward_as_tuple args;         \
        return kDriverNotLoadedStatus;                    \
    }
TVQPXZ_FUNCTIONS(QPX_MISSING_FUNCTION)
#undef QPX_MISSING_FUNCTION

std::int32_t MissingErrorMessage(std::int32_t, std::int32_t, char* message)
{
    // The buffer must hold TVQPXZ_TEXT_BUFFER bytes: longer text is cut to leave room for the
    // terminator.
    if (message) {
        const std::string& text = LoadError();
        const std::size_t n = std::min<std::size_t>(text.size(), TVQPXZ_TEXT_BUFFER - 1);
        std::memcpy(message, text.data(), n);
        message[n] = '\0';
    }
    return TVQPXZ_SUCCESS;
}

// The error-message entry is set after the macro's assignments, which would otherwise overwrite it
// with the generic function.
DriverFunctions MissingTable()
{
    DriverFunctions table;
#define QPX_MISSING_ENTRY(name, params, args) table.name = &Missing_##name;
    TVQPXZ_FUNCTIONS(QPX_MISSING_ENTRY)
#undef QPX_MISSING_ENTRY
    table.tvqpxz_error_message = &MissingErrorMessage;
    return table;
}

const DriverFunctions*& ReplacementTable()
{
    static const DriverFunctions* table = nullptr;
    return table;
}

DriverLibrary& Library()
{
    static DriverLibrary library;
    return library;
}

}  // namespace

bool BindSensorDriver(const std::string& fileName)
{
    if (Library().Load(fileName)) {
        LoadError().clear();
        return true;
    }
    LoadError() = Library().Error();
    return false;
}

bool SensorDriverBound()
{
    return Library().IsLoaded();
}

const std::string& SensorDriverError()
{
    return LoadError();
}

const std::string& SensorDriverPath()
{
    return Library().Path();
}


const DriverFunctions& Tvqpxz()
{
    static const DriverFunctions missing = MissingTable();
    if (const DriverFunctions* replacement = ReplacementTable())
        return *replacement;
    return Library().IsLoaded() ? Library().Get() : missing;
}

// Only the pointer is kept, so the table must outlive its use; null goes back to the library or
// the missing table.
void UseSensorDriverTable(const DriverFunctions* table)
{
    ReplacementTable() = table;
}

// Without a terminator the whole buffer counts and its blank padding is trimmed: "AB" and two
// blanks give "AB", where DriverReportText keeps all four characters.
std::string DriverBufferText(const char* buffer, std::size_t size)
{
    const void* end = std::memchr(buffer, '\0', size);
    if (end)
        return std::string(buffer, static_cast<const char*>(end));
    return runtime::RTrim(std::string_view(buffer, size));
}

std::string DriverReportText(const char* buffer, std::size_t size)
{
    const void* end = std::memchr(buffer, '\0', size);
    return std::string(buffer, end ? static_cast<const char*>(end) : buffer + size);
}

}  // namespace sentavo
