// Places a dialog in the centre of the screen its owner is on (the primary one without an
// owner), as the About box and the results dialog are placed, rather than over their owner.
#pragma once

class QWidget;

void CentreOnScreen(QWidget* dialog);
