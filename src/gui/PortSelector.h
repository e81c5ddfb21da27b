// The port selector: a drop-down list that asks for its entries to be brought up to date each
// time it is opened, so that an adapter plugged in a moment ago is there to choose.
#pragma once

#include <QComboBox>

class PortSelector : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

Q_SIGNALS:
    void AboutToShowPopup();
};
