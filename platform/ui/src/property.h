#pragma once
// Setting a plain property of a window or control: store the value, then tell the peer.

#include <utility>

#include "ui/types.h"

namespace ui::detail {

template <class Owner, class Field, class Value>
void SetProperty(const Owner& owner, Field& field, Value&& value, Prop what)
{
    field = std::forward<Value>(value);
    owner.Notify(what);
}

// Stores and tells the peer only when the value differs; true when it did.
template <class Owner, class Field, class Value>
bool ChangeProperty(const Owner& owner, Field& field, const Value& value, Prop what)
{
    if (field == value)
        return false;
    field = value;
    owner.Notify(what);
    return true;
}

}  // namespace ui::detail
