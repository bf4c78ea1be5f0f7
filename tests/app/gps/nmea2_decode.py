"""Decodes the RMC sentences of an NMEA file with pynmea2 (Debian's python3-nmea2), one line
each: status, latitude and longitude in degrees, speed in knots, course, time as hhmmss."""
import sys

import pynmea2

with open(sys.argv[1], encoding="ascii") as f:
    for line in f:
        if not line.startswith("$") or line[3:6] != "RMC":
            continue
        m = pynmea2.parse(line.strip(), check=True)
        t = m.timestamp
        print(m.status, repr(m.latitude), repr(m.longitude), m.spd_over_grnd or 0,
              m.true_course or 0, t.hour * 10000 + t.minute * 100 + t.second)
