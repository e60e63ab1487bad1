/*
 * Watches its window's events and, at each resize, stretches the control to the new width, letting
 * the event travel on.
 */
#include "app/top_edge_span.h"

#include <QEvent>
#include <QWidget>

TopEdgeSpan::TopEdgeSpan(QWidget *window, QWidget *control) : QObject(window), m_control(control) {
    window->installEventFilter(this);
}

bool TopEdgeSpan::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize)
        m_control->setGeometry(0, 0, static_cast<QWidget *>(watched)->width(), m_control->height());
    return false;
}
