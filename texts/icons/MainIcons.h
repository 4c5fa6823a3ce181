// The main window's own icons: the eleven shortcut buttons, START/STOP/M-TRIG of the status boxes
// and the status panel's option buttons. Drawn here rather than shipped as images so that they
// scale with nothing but the code and look the same in both editions.
#pragma once

#include <QIcon>

namespace mainicons {

// Shortcut button 0..10: open data, CSV conversion, read card, measurement settings, monitor
// settings, balance, calibration, check, settings list, card initialisation, reconnect.
QIcon ShortCut(int index);

enum class MeterButton { Start, Stop, Trigger };
QIcon Meter(MeterButton which);

// Box contents 0 serial number, 1 card text, 2 master/slave.
QIcon Contents(int index);
// Layout 0 a row of eight boxes, 1 the large panel and seven small boxes.
QIcon Layout(int index);

}  // namespace mainicons
