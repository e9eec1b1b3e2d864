#pragma once
// The viewer's colours (0xBBGGRR), each value named once: the plain colours, then what a colour
// stands for where several windows show the same thing.

#include "ui/types.h"

namespace sentavo::palette {

inline constexpr ui::Color kWhite = 0xFFFFFF;
inline constexpr ui::Color kGrey = 0xC0C0C0;
inline constexpr ui::Color kGreen = 0x00FF00;
inline constexpr ui::Color kYellow = 0x00FFFF;
inline constexpr ui::Color kOrange = 0x0080FF;
inline constexpr ui::Color kRed = 0x0000FF;
inline constexpr ui::Color kCyan = 0xFFFF00;
inline constexpr ui::Color kTeal = 0xC0C000;
inline constexpr ui::Color kBlue = 0xFF0000;
inline constexpr ui::Color kDarkBlue = 0xC00000;

// The result grids. A sensor's name cell: selected for measurement, or not.
inline constexpr ui::Color kSelectedName = kGreen;
inline constexpr ui::Color kUnselectedName = kGrey;
// A value cell emptied for the next reading.
inline constexpr ui::Color kEmptiedValue = kCyan;
// A row's status cell: at rest, while a sensor command runs ("ZERO", "TEST"), while the
// settings go out ("CONF").
inline constexpr ui::Color kStatusPlain = kWhite;
inline constexpr ui::Color kStatusCommand = kOrange;
inline constexpr ui::Color kStatusConfiguring = kYellow;

// The scope and time-slot views: the trace, the plain cursor and the trigger level.
inline constexpr ui::Color kTrace = kYellow;
inline constexpr ui::Color kCursor = kGrey;
inline constexpr ui::Color kTriggerLevel = kGreen;

// The main window's panels and the text on them.
inline constexpr ui::Color kPanel = kDarkBlue;
inline constexpr ui::Color kPanelText = kWhite;

}  // namespace sentavo::palette
