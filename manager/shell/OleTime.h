#pragma once
// The time of day of an OLE date for the time pickers, and back: today's
// date at a picker's time as an OLE date (only the time of day is used).
#include <QTime>

QTime OleTimeOfDay(double oleDate);
double OleTodayAt(const QTime& time);
