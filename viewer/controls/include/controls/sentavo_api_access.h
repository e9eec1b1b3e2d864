#pragma once
// Sizes of the system's window decoration.

namespace sentavo::SentavoAPIAccess {

// Height of a window caption in twips (caption pixels times twips per vertical pixel).
float GetTitleBarHeight();

}  // namespace sentavo::SentavoAPIAccess
