#pragma once

class QAction;
class TForm1;

// The alarms behind the tools menu's 报警: the monitor is made here at the panel's start (it
// watches the panel's own station and the overview's, so the overview's entry comes first in
// the menu), with the banner on the main window; the window is built at the first press, or
// at a click on the banner.
void AttachAlarms(TForm1 &form, QAction *action);

// Where the banner stands on Panel2: the free area below the third and fourth menus (Panel10
// and Panel11 end at y 641), left of the middle of the panel.
inline constexpr int kAlarmBannerX = 2;
inline constexpr int kAlarmBannerY = 646;
inline constexpr int kAlarmBannerWidth = 326;
inline constexpr int kAlarmBannerHeight = 68;
