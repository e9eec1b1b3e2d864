// Dialog data exchange: moving values between a dialog's members and its controls, with the
// framework's validation messages.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "control_text.h"
#include "mfc/dialogs.h"
#include "mfc/format.h"
#include "mfc/wnd.h"
#include "ui/control.h"

namespace mfc {

namespace {

// Strips spaces and tabs only. " 12 " gives "12", and a text of blanks alone gives an empty
// string, which the number readers refuse.
std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

using detail::ControlText;
using detail::SetControlText;

// ---------------------------------------------------------------- data exchange

void CDataExchange::Fail(const std::string& message)
{
    // Only the first failure is reported, so one wrong entry does not bring up a row of message
    // boxes.
    if (failed)
        return;
    failed = true;
    MessageBox(message, "", MB_OK | MB_ICONEXCLAMATION);
    // The focus moves after the message box has closed, to the control named by lastId.
    if (m_pDlgWnd != nullptr)
        if (ui::Control* c = m_pDlgWnd->ItemControl(lastId))
            c->SetFocus();
}

namespace {

// Gives null once the exchange has failed, so the later DDX calls that come through here leave
// their members and controls alone.
ui::Control* Prepare(CDataExchange* dx, std::int32_t id)
{
    if (dx == nullptr || dx->Failed() || dx->m_pDlgWnd == nullptr)
        return nullptr;
    dx->PrepareCtrl(id);
    return dx->m_pDlgWnd->ItemControl(id);
}

void Load(CDataExchange* dx, ui::Control* c, const std::string& text)
{
    // Raised while the dialog fills its own control. SetControlText must stay between the two
    // lines so the count returns to its old value.
    ++dx->m_pDlgWnd->quiet;
    SetControlText(c, text);
    --dx->m_pDlgWnd->quiet;
}

}  // namespace

void DDX_Text(CDataExchange* dx, std::int32_t id, std::string& value)
{
    ui::Control* c = Prepare(dx, id);
    if (c == nullptr)
        return;
    if (dx->m_bSaveAndValidate)
        value = ControlText(c);
    else
        Load(dx, c, value);
}

void DDX_CBString(CDataExchange* dx, std::int32_t id, std::string& value)
{
    DDX_Text(dx, id, value);
}

namespace {

// How each number type travels between a member and a control's text: the text it shows, what
// a text reads as (nothing when the whole trimmed text is not one such number), and what the
// user is told when it is not.
template <class T>
struct NumberText;

template <>
struct NumberText<std::int32_t> {
    static constexpr const char* kRefusal = "Please enter an integer.";
    static std::string Show(std::int32_t value) { return FormatString("%ld", value); }
    static std::optional<std::int32_t> Read(const std::string& text)
    {
        char* end = nullptr;
        errno = 0;
        // Read in 64 bits and then checked against the 32-bit limits, so 2147483648 is refused,
        // not wrapped to a negative number.
        const long long v = std::strtoll(text.c_str(), &end, 10);
        // *end must be the terminator, so "12abc" is refused. An empty text is tested separately,
        // because strtoll returns 0 for it without an error.
        if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
            return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
};

template <>
struct NumberText<std::uint32_t> {
    static constexpr const char* kRefusal = "Please enter a positive integer.";
    static std::string Show(std::uint32_t value) { return FormatString("%lu", value); }
    static std::optional<std::uint32_t> Read(const std::string& text)
    {
        char* end = nullptr;
        errno = 0;
        const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
        // The minus sign needs its own test because strtoull accepts it and wraps:
        // "-18446744073709551615" would read as 1 and pass the range check.
        if (text.empty() || text[0] == '-' || end == nullptr || *end != '\0' || errno != 0 || v > UINT32_MAX)
            return std::nullopt;
        return static_cast<std::uint32_t>(v);
    }
};

template <>
struct NumberText<double> {
    static constexpr const char* kRefusal = "Please enter a number.";
    // Fifteen digits show 0.1 as "0.1". Seventeen would bring out the rounding error in the stored
    // value.
    static std::string Show(double value) { return FormatString("%.15g", value); }
    static std::optional<double> Read(const std::string& text)
    {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // isfinite refuses numbers too large for a double, and also the words "inf" and "nan",
        // which strtod reads as valid. A number too small to hold is accepted as strtod returns
        // it.
        if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v))
            return std::nullopt;
        return v;
    }
};

template <>
struct NumberText<float> {
    static constexpr const char* kRefusal = "Please enter a number.";
    // About as many digits as a float holds.
    static std::string Show(float value) { return FormatString("%.7g", static_cast<double>(value)); }
    static std::optional<float> Read(const std::string& text)
    {
        char* end = nullptr;
        // Parsed directly as a float, so a number that only a double can hold, such as 1e39,
        // becomes infinite and is refused.
        const float v = std::strtof(text.c_str(), &end);
        if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v))
            return std::nullopt;
        return v;
    }
};

// A refused text leaves the member as it was and keeps the focus on the control.
template <class T>
void ExchangeNumber(CDataExchange* dx, std::int32_t id, T& value)
{
    ui::Control* c = Prepare(dx, id);
    if (c == nullptr)
        return;
    if (!dx->m_bSaveAndValidate) {
        Load(dx, c, NumberText<T>::Show(value));
        return;
    }
    // Trimming comes first because the readers demand that the number reach the end of the text,
    // and a trailing blank would fail that.
    const std::optional<T> read = NumberText<T>::Read(Trimmed(ControlText(c)));
    if (!read) {
        dx->Fail(NumberText<T>::kRefusal);
        return;
    }
    value = *read;
}

}  // namespace

void DDX_Text(CDataExchange* dx, std::int32_t id, std::int32_t& value) { ExchangeNumber(dx, id, value); }
void DDX_Text(CDataExchange* dx, std::int32_t id, std::uint32_t& value) { ExchangeNumber(dx, id, value); }
void DDX_Text(CDataExchange* dx, std::int32_t id, double& value) { ExchangeNumber(dx, id, value); }
void DDX_Text(CDataExchange* dx, std::int32_t id, float& value) { ExchangeNumber(dx, id, value); }

void DDX_Check(CDataExchange* dx, std::int32_t id, std::int32_t& value)
{
    ui::Control* c = Prepare(dx, id);
    // A control of another kind is skipped without a failure, so the exchange goes on with the
    // next entry.
    if (c == nullptr || c->Kind() != ui::ControlKind::CheckBox)
        return;
    auto* box = static_cast<ui::CheckBox*>(c);
    if (dx->m_bSaveAndValidate) {
        value = box->Value();
        return;
    }
    ++dx->m_pDlgWnd->quiet;
    // A member outside 0 to 2 shows as unchecked, but the member itself keeps its value until the
    // next save.
    box->SetValue(value < 0 || value > 2 ? 0 : value);
    --dx->m_pDlgWnd->quiet;
}

void DDX_Control(CDataExchange* dx, std::int32_t id, CWnd& control)
{
    if (dx == nullptr || dx->m_pDlgWnd == nullptr)
        return;
    // Binds in both directions of the exchange, but only when control is not already attached to a
    // live window of this dialog, so repeated exchanges do not subclass it again.
    if (control.UiControl() == nullptr || control.GetParentDialog() != dx->m_pDlgWnd || !control.HasWindow())
        control.SubclassDlgItem(id, dx->m_pDlgWnd);
}

// Checks only while saving, and both limits are allowed values. Call it right after the DDX call
// for the same control, since Fail returns the focus to the control prepared last.
void DDV_MinMaxInt(CDataExchange* dx, std::int32_t value, std::int32_t min, std::int32_t max)
{
    if (dx != nullptr && dx->m_bSaveAndValidate && !dx->Failed() && (value < min || value > max))
        dx->Fail(FormatString("Please enter an integer between %ld and %ld.", min, max));
}

void DDV_MinMaxUInt(CDataExchange* dx, std::uint32_t value, std::uint32_t min, std::uint32_t max)
{
    if (dx != nullptr && dx->m_bSaveAndValidate && !dx->Failed() && (value < min || value > max))
        dx->Fail(FormatString("Please enter an integer between %lu and %lu.", min, max));
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max)
{
    if (dx != nullptr && dx->m_bSaveAndValidate && !dx->Failed() && (value < min || value > max))
        dx->Fail(FormatString("Please enter a number between %g and %g.", min, max));
}

void DDV_MinMaxFloat(CDataExchange* dx, float value, float min, float max)
{
    if (dx != nullptr && dx->m_bSaveAndValidate && !dx->Failed() && (value < min || value > max))
        dx->Fail(FormatString("Please enter a number between %g and %g.", static_cast<double>(min), static_cast<double>(max)));
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, std::int32_t count)
{
    // The length is counted in bytes, so a multi-byte character uses up more than one. Exactly
    // count bytes still pass. The cast keeps the comparison signed.
    if (dx != nullptr && dx->m_bSaveAndValidate && !dx->Failed() && static_cast<std::int64_t>(value.size()) > count)
        dx->Fail(FormatString("Please enter no more than %d characters.", count));
}

}  // namespace mfc
