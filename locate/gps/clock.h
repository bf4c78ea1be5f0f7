// The program's own local date and time: GPS UTC plus 8 hours, from the attached fix and the
// receiver's date. Without a valid fix it is 1900-01-01 08:00:00 and says no GPS time exists.
#pragma once

#include <cstdint>

// Local date and time as {year, month, day of week (not written), day, hour, minute, second,
// milliseconds (not written)}; *fromGps 1 only while the status word is 0 and the fix has a
// time.
void CurrentDateTime(uint16_t record[8], int32_t* fromGps);
// GPS speed of the attached fix in km/h.
double GpsSpeedKmh();
