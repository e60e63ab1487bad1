#pragma once
#include <QComboBox>

// The port drop-down: tells before its list drops down, so that the list can offer the serial
// devices the machine has at that moment (an adapter plugged in since start included).
class PortComboBox : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
    void showPopup() override;

  signals:
    void aboutToShowPopup();
};
