#pragma once
#include <QPixmap>

class QWidget;

// A lamp is two pictures of the same size stacked at one place, a lit and a dark one. Lit:
// the lit picture shows and the dark one is hidden; dark: the reverse. Every handler that
// switches a lamp goes through here, whichever picture lies on top: for the port lamp
// SetLamp(Image20, Image9, true) is "hide Image9, show Image20".
void SetLamp(QWidget *lit, QWidget *dark, bool on);

// Whether the lit picture is what the operator sees: it is not hidden and either the dark
// picture is hidden or the lit one lies above it.
bool LampShowsLit(const QWidget *lit, const QWidget *dark);

// The pictures, painted once at start. Round: the port and link lamps, 32 x 32. Field: the
// status and program lamps, 17 x 9 lying or 9 x 17 standing.
enum class LampShape { Round, FieldLying, FieldStanding };
QPixmap LampPicture(LampShape shape, bool lit);
