#pragma once
#include <QObject>

class QWidget;

// Keeps a control along the top edge of its window over the window's whole width, as the
// window is resized; its height stays as placed.
class TopEdgeSpan : public QObject {
  public:
    // Owned by window; control is a direct child of window.
    TopEdgeSpan(QWidget *window, QWidget *control);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QWidget *m_control;
};
