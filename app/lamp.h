#pragma once
#include <QPixmap>
#include <string_view>

class QWidget;

// A lamp is two pictures of the same size stacked at one place, a lit and a dark one. Lit:
// the lit picture shows and the dark one is hidden; dark: the reverse. Every handler that
// switches a lamp goes through here, whichever picture lies on top: for the port lamp
// SetLamp(Image20, Image9, true) is "hide Image9, show Image20".
void SetLamp(QWidget *lit, QWidget *dark, bool on);

// Whether the lit picture is what the operator sees: it is not hidden and either the dark
// picture is hidden or the lit one lies above it.
bool LampShowsLit(const QWidget *lit, const QWidget *dark);

// The panel's lamps by name, with the object names of their two pictures.
struct LampPair {
    std::string_view name;
    std::string_view lit;
    std::string_view dark;
};
inline constexpr LampPair kLampPairs[] = {
    {"Port", "Image20", "Image9"},   {"Link", "Image14", "Image7"},
    {"OUT1", "Image33", "Image1"},   {"OUT2", "Image2", "Image3"},
    {"AT", "Image13", "Image4"},     {"AL1", "Image15", "Image5"},
    {"AL2", "Image27", "Image6"},    {"AL3", "Image29", "Image8"},
    {"MAN", "Image30", "Image10"},   {"PRO", "Image31", "Image11"},
    {"Second1", "Image16", "Image12"}, {"Second2", "Image28", "Image18"},
    {"Second3", "Image35", "Image19"}, {"Second4", "Image36", "Image21"},
    {"Second5", "Image37", "Image22"}, {"Second6", "Image38", "Image23"},
    {"Second7", "Image39", "Image25"}, {"Second8", "Image40", "Image24"},
    {"Second9", "Image41", "Image26"}, {"Second10", "Image42", "Image17"},
    {"Program1", "Image76", "Image50"}, {"Program2", "Image67", "Image60"},
    {"Program3", "Image68", "Image61"}, {"Program4", "Image69", "Image62"},
    {"Program5", "Image70", "Image63"},
};

// The lamp with that name, or null.
const LampPair *FindLamp(std::string_view name);

// The pictures, painted once at start. Round: the port and link lamps, 32 x 32. Field: the
// status and program lamps, 17 x 9 lying or 9 x 17 standing.
enum class LampShape { Round, FieldLying, FieldStanding };
QPixmap LampPicture(LampShape shape, bool lit);
