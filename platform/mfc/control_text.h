#pragma once
// The one text a control shows (a caption, a text box's or combo box's text), as the framework's
// window text and data exchange read and write it.

#include <string>

#include "ui/control.h"

namespace mfc::detail {

// Empty for kinds without a text.
std::string ControlText(const ui::Control* c);
// Kinds without a text, and a drop-down list's fixed text, keep theirs.
void SetControlText(ui::Control* c, const std::string& text);

}  // namespace mfc::detail
