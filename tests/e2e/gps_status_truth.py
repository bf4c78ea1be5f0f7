#!/usr/bin/env python3
"""What the GPS status screen should show for one second of an NMEA replay, read with pynmea2
(Debian's python3-nmea2), not with the program's receiver:

    gps_status_truth.py NMEA_FILE UTC_HHMMSS CAR_X CAR_Y

prints, one a line: the time line's clock (UTC + 8 h, "HH:MM:SS"), the speed as shown
("whole.tenths", km/h from the RMC's knots by the screen's unit of 1/3,600 knot), the car's
location code (tools/svcserver/vkskit.py), the count of satellites with a signal, then per
satellite of that second's GPS view "id x y received bar" (the sky plot's mark centre, zenith at
(235, 195) and the horizon 135 pixels out, azimuth clockwise from north; the bar's level
min(snr, 50)). Exit status 3 when pynmea2 is missing, 4 when the second is not in the file."""
import datetime
import math
import os
import sys

try:
    import pynmea2
except ImportError:
    sys.exit(3)

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "svcserver"))
import vkskit  # noqa: E402


def main():
    path, utc, car_x, car_y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    rmc = None
    views = {}
    current = None
    with open(path, encoding="ascii", errors="replace") as f:
        for line in f:
            line = line.strip()
            if not line.startswith("$"):
                continue
            try:
                msg = pynmea2.parse(line, check=True)
            except pynmea2.ParseError:
                continue
            if isinstance(msg, pynmea2.types.talker.RMC):
                t = msg.timestamp
                current = t.hour * 10000 + t.minute * 100 + t.second
                if current == utc:
                    rmc = msg
            elif isinstance(msg, pynmea2.types.talker.GSV) and msg.talker == "GP":
                if current == utc:
                    views.setdefault(current, [])
                    for k in (1, 2, 3, 4):
                        prn = getattr(msg, "sv_prn_num_%d" % k, "")
                        if prn:
                            views[current].append((
                                int(prn), int(getattr(msg, "elevation_deg_%d" % k) or 0),
                                int(getattr(msg, "azimuth_%d" % k) or 0),
                                int(getattr(msg, "snr_%d" % k) or 0)))
    if rmc is None:
        sys.exit(4)
    local = datetime.datetime.combine(rmc.datestamp, rmc.timestamp) + datetime.timedelta(hours=8)
    print(local.strftime("%H:%M:%S"))
    # The screen's speed unit: thousandths of a knot times 3.6, shown as km/h (1.852 / 3,600).
    knots = rmc.data[6]
    whole, _, frac = knots.partition(".")
    milli = int(whole or 0) * 1000 + int((frac + "000")[:3])
    kmh = milli * 36 // 10 * 0.0005144444444444444
    print("%d.%d" % (int(kmh), int(kmh * 10) % 10))
    print(vkskit.coord_to_qcode(car_x, car_y))
    sats = views.get(utc, [])
    print(sum(1 for s in sats if s[3] > 0))
    for prn, elevation, azimuth, snr in sats:
        a = 90 - azimuth
        if a < 0:
            a += 360
        r = 135 * math.cos(math.radians(elevation))
        x = 235 + int(r * math.cos(math.radians(a)))
        y = 195 - int(r * math.sin(math.radians(a)))
        print(prn, x, y, 1 if snr > 0 else 0, min(snr, 50))


main()
