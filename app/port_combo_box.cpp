/*
 * Announces the popup first, so connected slots can refill the list.
 */
#include "app/port_combo_box.h"

void PortComboBox::showPopup() {
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

#include "moc_port_combo_box.cpp"
