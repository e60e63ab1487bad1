#include "app/lamp.h"

#include <QPainter>
#include <QWidget>
#include <cmath>

void SetLamp(QWidget *lit, QWidget *dark, bool on) {
    lit->setVisible(on);
    dark->setVisible(!on);
}

bool LampShowsLit(const QWidget *lit, const QWidget *dark) {
    if (lit->isHidden())
        return false;
    if (dark->isHidden())
        return true;
    // Siblings paint in the order of their parent's child list: a later one lies above.
    const QObjectList &siblings = lit->parent()->children();
    return siblings.indexOf(lit) > siblings.indexOf(dark);
}

namespace {

constexpr int kRoundSide = 32;
constexpr QSize kFieldLying{17, 9};

QPixmap RoundPicture(bool lit) {
    QPixmap pixmap(kRoundSide, kRoundSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(kRoundSide / 2.0, kRoundSide / 2.0);
    if (!lit) {
        // A black disc in a white ring.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(c, 10.5, 10.5);
        p.setBrush(Qt::black);
        p.drawEllipse(c, 8.0, 8.0);
        return pixmap;
    }
    // Eight short red rays, then a black ring, a white ring and the red disc.
    p.setPen(QPen(QColor(0xFF, 0, 0), 2.0, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4.0;
        const QPointF dir(std::cos(a), std::sin(a));
        p.drawLine(c + dir * 12.5, c + dir * 15.0);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(c, 11.0, 11.0);
    p.setBrush(Qt::white);
    p.drawEllipse(c, 10.0, 10.0);
    p.setBrush(QColor(0xFF, 0, 0));
    p.drawEllipse(c, 8.0, 8.0);
    return pixmap;
}

QPixmap FieldPicture(QSize size, bool lit) {
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    if (lit) {
        // Solid red with a fine checker of two reds.
        pixmap.fill(QColor(0xFF, 0, 0));
        p.setPen(QColor(0xE0, 0x10, 0x10));
        for (int y = 0; y < size.height(); ++y)
            for (int x = (y & 1); x < size.width(); x += 2)
                p.drawPoint(x, y);
        return pixmap;
    }
    // White with a light grey dotted edge.
    pixmap.fill(Qt::white);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    for (int x = 0; x <= right; x += 2) {
        p.drawPoint(x, 0);
        p.drawPoint(x, bottom);
    }
    for (int y = 0; y <= bottom; y += 2) {
        p.drawPoint(0, y);
        p.drawPoint(right, y);
    }
    return pixmap;
}

} // namespace

QPixmap LampPicture(LampShape shape, bool lit) {
    switch (shape) {
    case LampShape::Round:
        return RoundPicture(lit);
    case LampShape::FieldLying:
        return FieldPicture(kFieldLying, lit);
    case LampShape::FieldStanding:
        return FieldPicture(kFieldLying.transposed(), lit);
    }
    return {};
}
