/*
 * Pushes Qt's busy override cursor on construction and pops it on destruction.
 */
#include "app/BusyCursor.h"

#include <QApplication>

TBusyCursor::TBusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }

TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }
