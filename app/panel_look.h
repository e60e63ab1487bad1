#pragma once
#include <QColor>
#include <QFont>

class QWidget;

// The desktop colours the panel is drawn in, fixed to the classic Windows scheme so that the
// look does not follow the desktop theme.
inline const QColor kColor3DLight{0xE3, 0xE3, 0xE3};
inline const QColor kColorScrollBar{0xC8, 0xC8, 0xC8};
inline const QColor kColorAppWorkspace{0xAB, 0xAB, 0xAB};
inline const QColor kColorHotTrack{0x00, 0x00, 0x80};
inline const QColor kColorCaptionText{0xFF, 0xFF, 0xFF};
inline const QColor kColorPurple{0x80, 0x00, 0x80};
inline const QColor kColorMaroon{0x80, 0x00, 0x00};
inline const QColor kColorRed{0xFF, 0x00, 0x00};

// The faces the panel names, pinned to installed fonts of the same kind, so that every
// machine draws the same: "宋体" -> Noto Serif CJK SC, "MS Sans Serif" -> DejaVu Sans (CJK
// text in it from Noto Sans CJK SC), "Arial Unicode MS" -> Noto Sans CJK SC.
void InstallFontSubstitutes();

enum class Face { MsSansSerif, SongTi, ArialUnicode };
QFont PanelFont(Face face, int pixelSize, bool bold = false, bool italic = false);

// How a control looks: font, colours, border, alignment. One value per kind of control.
enum class Look {
    Window,       // the client background around the main panel
    MainPanel,    // Panel2
    Banner,       // Label1
    Brand,        // Panel6 with its caption
    BoxLowered,   // port, communication, PV/SV and segment boxes: double lowered bevel
    BoxRaised2,   // status and program lamp boxes: raised outer and inner bevel
    BoxRaised1,   // menu panels and the program control box: single raised bevel
    LampFrame,    // the small frame around a lamp's pictures
    Heading,      // group headings on the main panel
    PortLabel,    // "端口: " and the other port box labels
    PortControl,  // port box drop-downs and BitBtn7
    Selector,     // the four menu selectors
    Control,      // other buttons and drop-downs
    PvLabel,      // "PV:    "
    BigLabel,     // "SP:    " and the segment labels
    UnitLabel,    // "'C"
    AddressLabel, // "地址:   "
    CheckBox,     // CheckBox2
    LampLabel,    // captions of the status and program lamps
    Display,      // value field showing a value
    DisplayRed,   // Memo3, Memo62, Memo63
    Editor,       // purple entry field
};

void ApplyLook(QWidget *widget, Look look);
