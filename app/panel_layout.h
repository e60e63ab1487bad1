#pragma once

class TForm1;

// The window's outer size and place on the screen. The client area is what is left inside a
// classic sizeable frame: 4 pixels of border on each side and a 19-pixel caption, so
// 1072 - 2 * 4 = 1064 wide and 790 - 2 * 4 - 19 = 763 high.
inline constexpr int kFormLeft = 325;
inline constexpr int kFormTop = 72;
inline constexpr int kFormOuterWidth = 1072;
inline constexpr int kFormOuterHeight = 790;
inline constexpr int kFrameBorder = 4;
inline constexpr int kFrameCaption = 19;
inline constexpr int kFormClientWidth = kFormOuterWidth - 2 * kFrameBorder;
inline constexpr int kFormClientHeight = kFormOuterHeight - 2 * kFrameBorder - kFrameCaption;

// Creates every control of the window at its fixed place with its caption, font and colours,
// and fills the form's control members. The controls are in their layout state: every value
// field "0", both pictures of every lamp shown, every drop-down at its first text.
void BuildPanelLayout(TForm1 &form);
