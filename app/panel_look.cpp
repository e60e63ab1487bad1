/*
 * Turns a look into the font, colours, frame and alignment of a widget. ApplyLook takes one row
 * from StyleFor, builds the font through PanelFont and writes the rest straight onto the widget.
 * The family names asked for here go through Qt's substitution table, so InstallFontSubstitutes
 * has to run before the first text is measured or drawn.
 */
#include "app/panel_look.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

namespace {

constexpr int kDefaultPx = 11;
constexpr int kValuePx = 19;

// The colours are held by address, so they may only point to objects that live for the whole run,
// as the constants of the header do; a pointer to a local would dangle once StyleFor returns.
struct LookStyle {
    Face face;
    int pixelSize;
    bool bold;
    bool italic;
    const QColor *background; // null: the container's background shows through
    const QColor *text;       // null: black
    // QFrame::NoFrame is 0 and a real request to remove the border, so "leave it alone" needs a
    // negative value.
    int frameShape;           // QFrame::Shape | QFrame::Shadow, or -1 for no change
};

const QColor kBlack{0, 0, 0};

// There is no default label, so a compiler that checks enum switches can name a look added without
// a row. The return after the switch covers values outside the enum.
LookStyle StyleFor(Look look) {
    using F = Face;
    // Shape and shadow use separate bits, so they combine with an or: WinPanel 0x03 with Sunken
    // 0x30 gives 0x33.
    const int lowered2 = QFrame::WinPanel | QFrame::Sunken;
    const int raised2 = QFrame::WinPanel | QFrame::Raised;
    const int raised1 = QFrame::Panel | QFrame::Raised;
    switch (look) {
    case Look::Window:
        return {F::MsSansSerif, kDefaultPx, false, false, &kColorAppWorkspace, nullptr, -1};
    case Look::MainPanel:
        return {F::MsSansSerif, kDefaultPx, false, false, &kColor3DLight, nullptr, QFrame::NoFrame};
    case Look::Banner:
        return {F::MsSansSerif, 20, true, true, &kColorHotTrack, &kColorCaptionText,
                QFrame::NoFrame};
    case Look::Brand:
        return {F::MsSansSerif, 19, false, false, &kColorScrollBar, nullptr, lowered2};
    case Look::BoxLowered:
        return {F::MsSansSerif, kDefaultPx, false, false, &kColorScrollBar, nullptr, lowered2};
    case Look::BoxRaised2:
        return {F::MsSansSerif, kDefaultPx, false, false, &kColorScrollBar, nullptr, raised2};
    case Look::BoxRaised1:
        return {F::MsSansSerif, kDefaultPx, false, false, &kColorScrollBar, nullptr, raised1};
    case Look::LampFrame:
        return {F::MsSansSerif, kDefaultPx, false, false, &kColorCaptionText, nullptr, lowered2};
    case Look::Heading:
        return {F::MsSansSerif, kDefaultPx, false, false, nullptr, nullptr, -1};
    case Look::PortLabel:
        return {F::SongTi, 16, true, false, nullptr, nullptr, -1};
    case Look::PortControl:
        return {F::MsSansSerif, kDefaultPx, true, false, nullptr, nullptr, -1};
    case Look::Selector:
        return {F::MsSansSerif, kDefaultPx, true, false, nullptr, nullptr, -1};
    case Look::Control:
        return {F::MsSansSerif, kDefaultPx, false, false, nullptr, nullptr, -1};
    case Look::PvLabel:
        return {F::SongTi, 24, false, false, nullptr, &kColorRed, -1};
    case Look::BigLabel:
        return {F::SongTi, 24, false, false, nullptr, nullptr, -1};
    case Look::UnitLabel:
        return {F::ArialUnicode, 24, false, false, nullptr, nullptr, -1};
    case Look::AddressLabel:
        return {F::SongTi, 19, false, false, nullptr, nullptr, -1};
    case Look::CheckBox:
        return {F::MsSansSerif, kDefaultPx, false, false, nullptr, &kColorMaroon, -1};
    case Look::LampLabel:
        return {F::SongTi, kDefaultPx, false, false, nullptr, nullptr, -1};
    case Look::Display:
        return {F::SongTi, kValuePx, true, false, &kColor3DLight, nullptr, -1};
    case Look::DisplayRed:
        return {F::SongTi, kValuePx, true, false, &kColor3DLight, &kColorRed, -1};
    case Look::Editor:
        return {F::SongTi, kValuePx, true, false, &kColorPurple, nullptr, -1};
    }
    return {F::MsSansSerif, kDefaultPx, false, false, nullptr, nullptr, -1};
}

// The names must match those in InstallFontSubstitutes letter for letter, or the substitution is
// not found.
const char *FamilyOf(Face face) {
    switch (face) {
    case Face::MsSansSerif:
        return "MS Sans Serif";
    case Face::SongTi:
        return "宋体";
    case Face::ArialUnicode:
        return "Arial Unicode MS";
    }
    return "MS Sans Serif";
}

} // namespace

void InstallFontSubstitutes() {
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"));
    // The order counts: DejaVu Sans is tried first, and the CJK font supplies the Chinese
    // characters it lacks.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    QFont::insertSubstitution(QStringLiteral("Arial Unicode MS"),
                              QStringLiteral("Noto Sans CJK SC"));
}

QFont PanelFont(Face face, int pixelSize, bool bold, bool italic) {
    QFont font(QString::fromUtf8(FamilyOf(face)));
    // Pixels, not points, keep the text in step with fixed pixel positions whatever the screen's
    // DPI.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Font and text colour are set on each call, but a null background or a frame of -1 leaves what
// the widget had. Going from Display to Control, for example, would keep the light grey Base.
void ApplyLook(QWidget *widget, Look look) {
    const LookStyle style = StyleFor(look);
    widget->setFont(PanelFont(style.face, style.pixelSize, style.bold, style.italic));
    QPalette palette = widget->palette();
    const QColor &text = style.text ? *style.text : kBlack;
    // Labels draw with WindowText, line edits with Text and buttons with ButtonText, so all three
    // are set. Without a colour group, setColor also covers the disabled state.
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    if (style.background) {
        // Value fields paint their Base; containers and the banner paint their Window.
        if (qobject_cast<QLineEdit *>(widget)) {
            palette.setColor(QPalette::Base, *style.background);
        } else {
            palette.setColor(QPalette::Window, *style.background);
            // A plain child widget does not paint its Window colour by itself; without this the
            // parent would show through.
            widget->setAutoFillBackground(true);
        }
    }
    widget->setPalette(palette);
    // QLabel is a QFrame too, so labels can get a bevel here, while line edits and buttons fail
    // the cast and are skipped.
    if (auto *frame = qobject_cast<QFrame *>(widget); frame && style.frameShape >= 0)
        frame->setFrameStyle(style.frameShape);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (auto *label = qobject_cast<QLabel *>(widget);
        label && (look == Look::Banner || look == Look::Brand))
        label->setAlignment(Qt::AlignCenter);
}
