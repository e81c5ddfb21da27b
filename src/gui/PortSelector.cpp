// The port selector.
#include "PortSelector.h"

void PortSelector::showPopup() {
    Q_EMIT AboutToShowPopup();
    QComboBox::showPopup();
}
