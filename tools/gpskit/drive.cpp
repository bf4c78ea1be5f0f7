/*
 * Simulates a drive second by second and turns it into NMEA text, a truth listing and sensor
 * samples. MakeDrive keeps the true distance and the clock, looks up the speed and the point on
 * the polyline for each second, then lays noise and the requested disturbances over a copy, so the
 * truth stays exact. DriveNmea and DriveTruthText only format its fixes. MakeSensorSamples walks
 * the same polyline again in steps of 0.1 s, without the position noise. DriveNmea should get the
 * spec the fixes were made with, because the expected angles depend on its number of minute
 * decimals.
 */
#include "tools/gpskit/drive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace gpskit {

namespace {

// Distances treat the ground as flat over each segment: a degree of latitude has this length, a
// degree of longitude the same times the cosine of the latitude.
constexpr double METRES_PER_DEGREE = 111320.0;
constexpr double PI = 3.14159265358979323846;

bool Inside(const std::vector<Stretch>& stretches, int t) {
    for (const Stretch& s : stretches)
        if (t >= s.from && t < s.to) return true;
    return false;
}

// The profile repeats by the remainder of t: with 10 s at 30 km/h and 20 s at 60, t = 35 gives at
// = 5 and so 30 km/h. An empty profile means a steady 50 km/h; one without any duration gives its
// first speed, which also avoids a remainder by zero.
double SpeedAt(const std::vector<SpeedStep>& profile, int t) {
    if (profile.empty()) return 50.0;
    int total = 0;
    for (const SpeedStep& s : profile)
        total += s.seconds;
    if (total <= 0) return profile.front().kmh;
    int at = t % total;
    for (const SpeedStep& s : profile) {
        if (at < s.seconds) return s.kmh;
        at -= s.seconds;
    }
    return profile.back().kmh;
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int MonthDays(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Each unit carries into the next only when it overflows, so 2011-12-31 23:59:59 becomes
// 2012-01-01 00:00:00. The month must be 1 to 12, as MonthDays indexes its table with it.
void StepSecond(FixRecord* r) {
    if (++r->second < 60) return;
    r->second = 0;
    if (++r->minute < 60) return;
    r->minute = 0;
    if (++r->hour < 24) return;
    r->hour = 0;
    if (++r->day <= MonthDays(r->year, r->month)) return;
    r->day = 1;
    if (++r->month <= 12) return;
    r->month = 1;
    ++r->year;
}

// Walks distance metres along the polyline from the start; the point and the heading there.
LonLat PointAlong(const std::vector<LonLat>& line, double metres, double* headingDeg) {
    *headingDeg = 0;
    if (line.empty()) return {0, 0};
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        double cosLat = std::cos(line[i].lat * PI / 180.0);
        double dx = (line[i + 1].lon - line[i].lon) * METRES_PER_DEGREE * cosLat;
        double dy = (line[i + 1].lat - line[i].lat) * METRES_PER_DEGREE;
        double length = std::sqrt(dx * dx + dy * dy);
        // Repeated points have no direction and would divide by zero below; skipping them keeps
        // the heading of the segment before.
        if (length <= 0) continue;
        // With east as the first argument the angle is a compass heading: due east gives 90, due
        // west -90, which becomes 270 below.
        double heading = std::atan2(dx, dy) * 180.0 / PI;
        *headingDeg = heading < 0 ? heading + 360.0 : heading;
        // The last segment takes whatever distance is left, and the fraction is capped at 1, so a
        // distance beyond the end gives the end point with the last heading.
        if (metres <= length || i + 2 == line.size()) {
            double f = std::min(metres / length, 1.0);
            return {line[i].lon + (line[i + 1].lon - line[i].lon) * f,
                    line[i].lat + (line[i + 1].lat - line[i].lat) * f};
        }
        metres -= length;
    }
    return line.back();
}

// Measures segments just as PointAlong does; the arrival tests compare the travelled distance with
// this sum, so both must use the same formula.
double PolylineMetres(const std::vector<LonLat>& line) {
    double total = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        double cosLat = std::cos(line[i].lat * PI / 180.0);
        total += std::hypot((line[i + 1].lon - line[i].lon) * METRES_PER_DEGREE * cosLat,
                            (line[i + 1].lat - line[i].lat) * METRES_PER_DEGREE);
    }
    return total;
}

// Where stretches overlap, the first in the list wins.
int SatellitesAt(const DriveSpec& spec, int t) {
    for (const SatelliteStretch& s : spec.satellites)
        if (t >= s.from && t < s.to) return s.count;
    return 8;
}

// fmod keeps the sign of its argument, so -10 stays -10 and needs the full turn added to give 350.
double Wrap360(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

} // namespace

LonLat FromMapUnits(int32_t x, int32_t y) {
    return {x / 3600000.0, y / 3600000.0};
}

std::vector<DriveFix> MakeDrive(const DriveSpec& spec) {
    std::vector<DriveFix> fixes;
    std::mt19937 random(spec.seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    // A sigma of 0 draws nothing from the generator, so drives without Gaussian noise keep their
    // uniform sequence; switching one sigma on changes the later draws of the same seed.
    auto gauss = [&](double sigma) { return sigma > 0 ? sigma * normal(random) : 0.0; };
    FixRecord clock;
    clock.year = spec.year;
    clock.month = spec.month;
    clock.day = spec.day;
    clock.hour = spec.hour;
    clock.minute = spec.minute;
    clock.second = spec.second;
    double travelled = 0;
    bool holding = false;
    LonLat held{};
    for (int t = 0; t < spec.seconds; ++t) {
        DriveFix f;
        f.record = clock;
        double kmh = SpeedAt(spec.speedProfile, t);
        double heading = 0;
        LonLat p = PointAlong(spec.polyline, travelled, &heading);
        // At the polyline's end the car has arrived: it stands there.
        if (travelled >= PolylineMetres(spec.polyline)) kmh = 0;
        f.truth = TruthPoint{uint32_t(clock.hour * 10000 + clock.minute * 100 + clock.second),
                             p.lon, p.lat, heading, kmh};
        double noiseX = unit(random) * spec.noiseMetres + gauss(spec.positionSigmaMetres);
        double noiseY = unit(random) * spec.noiseMetres + gauss(spec.positionSigmaMetres);
        double cosLat = std::cos(p.lat * PI / 180.0);
        // Metres become degrees; the division by the cosine makes up for the shorter degrees of
        // longitude, so at 60 degrees north the same metres take twice as many degrees as in
        // latitude.
        p.lon += noiseX / (METRES_PER_DEGREE * cosLat);
        p.lat += noiseY / METRES_PER_DEGREE;
        // The first standing fix keeps its own noise and is stored; the following ones take the
        // stored point. The noise is drawn before this either way, so holding does not shift the
        // random sequence.
        if (spec.holdWhileStanding && kmh == 0) {
            if (holding) p = held;
            held = p;
        }
        holding = spec.holdWhileStanding && kmh == 0;
        f.outside = Inside(spec.outsideWindow, t);
        // Moved only after the held point is stored, otherwise each standing fix inside the window
        // would go another 60 degrees west.
        if (f.outside) p.lon -= 60.0;
        f.record.lonDeg = p.lon;
        f.record.latDeg = p.lat;
        double measuredKmh = std::max(0.0, kmh + gauss(spec.speedSigmaKmh));
        double course = Wrap360(heading + gauss(spec.courseSigmaDeg));
        f.record.speedKnots = measuredKmh / 1.852;
        // The true speed decides whether the course is left out, and -1 tells WriteRmc to leave
        // the field empty. Cutting to tenths instead of rounding keeps 359.96 at 359.9, where
        // "%.1f" would print 360.0.
        f.record.courseDeg =
            kmh < spec.emptyCourseBelowKmh ? -1.0 : std::floor(course * 10.0) / 10.0;
        f.record.altitudeM = 40.0 + 5.0 * unit(random);
        f.record.valid = !Inside(spec.invalid, t);
        f.record.satellitesUsed = f.record.valid ? SatellitesAt(spec, t) : 2;
        // A glitch keeps its position, course and validity; only the speed and the satellite count
        // are overridden.
        if (Inside(spec.glitches, t)) {
            f.record.speedKnots = 0;
            f.record.satellitesUsed = 2;
        }
        f.decimals = spec.minuteDecimals;
        // Taken from the final position, with noise, hold and shift, since that is what the
        // sentences carry.
        f.lon = f.record.valid ? ExpectedAngle(p.lon, f.decimals) : 0;
        f.lat = f.record.valid ? ExpectedAngle(p.lat, f.decimals) : 0;
        f.utcTime = uint32_t(clock.hour * 10000 + clock.minute * 100 + clock.second);
        // The copy includes the old time and expected values, and several repeated seconds in a
        // row all send the same fix. The first second has nothing to repeat and stays as it is.
        if (Inside(spec.repeated, t) && !fixes.empty()) {
            // The receiver sends its last fix once more; the car goes on.
            TruthPoint truth = f.truth;
            f = fixes.back();
            f.truth = truth;
        }
        fixes.push_back(f);
        // One second at the true speed, not the measured one: 50 km/h adds 13.89 m. Speed noise
        // therefore never moves the car.
        travelled += kmh / 3.6;
        StepSecond(&clock);
    }
    return fixes;
}

std::string DriveTruthText(const std::vector<DriveFix>& fixes) {
    std::string text = "# hhmmss lon lat heading kmh\n";
    char line[128];
    for (const DriveFix& f : fixes) {
        // Uses the truth's own time, so a repeated fix is still listed under the second it was
        // sent in; the padding keeps 00:05:09 as 000509.
        std::snprintf(line, sizeof line, "%06u %.8f %.8f %.2f %.3f\n", f.truth.utcTime, f.truth.lon,
                      f.truth.lat, f.truth.headingDeg, f.truth.speedKmh);
        text += line;
    }
    return text;
}

std::vector<SensorSample> MakeSensorSamples(const DriveSpec& spec, const SensorSpec& sensors) {
    std::vector<SensorSample> samples;
    const uint32_t start = uint32_t(spec.hour * 3600 + spec.minute * 60 + spec.second);
    double travelled = 0, previousHeading = 0;
    // Starts from the heading of the first segment, so the first sample does not report a turn
    // from north.
    PointAlong(spec.polyline, 0, &previousHeading);
    double gyroCarry = 0, pulseCarry = 0;
    const double length = PolylineMetres(spec.polyline);
    // Sample k closes the interval that ends k tenths after the start, hence (k - 1) / 10 below:
    // sample 10 still belongs to second 0.
    for (int k = 1; k <= spec.seconds * 10; ++k) {
        // The car moves at the speed of the second it is in, until it arrives.
        const double kmh = travelled >= length ? 0.0 : SpeedAt(spec.speedProfile, (k - 1) / 10);
        travelled += kmh / 3.6 * 0.1;
        double heading = 0;
        PointAlong(spec.polyline, travelled, &heading);
        // Compass clockwise into the engine's counter-clockwise turn.
        double turn = -(heading - previousHeading);
        // Takes the short way round north: from 350 to 10 degrees the difference gives 340, which
        // becomes -20, a clockwise turn of 20.
        if (turn > 180) turn -= 360;
        if (turn < -180) turn += 360;
        previousHeading = heading;
        double gyro = (turn / sensors.gyroScale + sensors.gyroBiasPerSample) * 100.0 + gyroCarry;
        int32_t raw = int32_t(std::lround(gyro));
        // The rounding remainder goes into the next sample so that the sum does not drift: two
        // turns of 0.126 degrees, without bias and at scale 1, give 13 and then 12, together 25
        // for 25.2.
        gyroCarry = gyro - raw;
        double pulses =
            SpeedAt(spec.speedProfile, (k - 1) / 10) / 3.6 * 0.1 / sensors.metresPerPulse +
            pulseCarry;
        // Only whole pulses are reported and the fraction waits: 50 km/h with 0.25 m per pulse
        // makes 5.56 a sample, so 5 comes first and 6 next.
        int32_t whole = int32_t(std::floor(pulses));
        pulseCarry = pulses - whole;
        // The time of day wraps at midnight and carries no date. From 12:00:00, sample 15 falls at
        // 12:00:01.5 and gets the clock 120001500.
        uint32_t seconds = (start + uint32_t(k / 10)) % 86400;
        uint32_t clock =
            ((seconds / 3600) * 10000 + (seconds / 60 % 60) * 100 + seconds % 60) * 1000 +
            uint32_t(k % 10) * 100;
        samples.push_back(SensorSample{clock, raw, whole});
    }
    return samples;
}

// A strength of 0 marks a satellite in view but not received. Without a fix only GPS 3 and 6 and
// Galileo 5 keep a weak signal.
std::vector<GnssView> MultiGnssView(bool validFix) {
    // Without a fix (a cold start) only a few satellites are tracked, weakly.
    auto snr = [&](int strong, bool tracked) { return validFix ? strong : (tracked ? 22 : 0); };
    std::vector<GnssView> view;
    GnssView gps{"GP", 1, 8, {}, {}}; // L1 C/A, L5-Q
    for (int i = 0; i < 9; ++i)
        gps.first.push_back({3 + 3 * i, 10 + 7 * i, (40 * i) % 360, snr(30 + i, i < 2)});
    // The newer satellites send L5 too, some of them stronger there.
    for (int i : {0, 2, 5, 7})
        gps.second.push_back({3 + 3 * i, 10 + 7 * i, (40 * i) % 360, snr(i < 4 ? 41 : 28, i == 0)});
    view.push_back(gps);
    std::vector<SatelliteView> glonass = {{65, 30, 100, snr(33, false)},
                                          {66, 45, 200, snr(35, false)},
                                          {72, 12, 300, 0},
                                          {80, 60, 20, snr(28, false)}};
    view.push_back({"GL", 1, -1, glonass, {}}); // L1 only
    // Galileo numbers its satellites from 1 as GPS does: GA 3 is not GP 3.
    GnssView galileo{"GA", 7, 1, {}, {}}; // E1, E5a
    for (int id : {3, 5, 13, 24, 30})
        galileo.first.push_back({id, 20 + id, (12 * id) % 360, snr(30 + id % 7, id == 5)});
    for (int id : {3, 5, 13, 24, 30})
        galileo.second.push_back({id, 20 + id, (12 * id) % 360, snr(27 + id % 9, id == 5)});
    view.push_back(galileo);
    std::vector<SatelliteView> beidou = {{7, 50, 140, snr(37, false)},
                                         {10, 33, 250, snr(31, false)},
                                         {25, 15, 60, 0},
                                         {33, 66, 320, snr(36, false)}};
    view.push_back({"GB", 1, -1, beidou, {}}); // B1I only
    return view;
}

std::string DriveNmea(const std::vector<DriveFix>& fixes, const DriveSpec& spec) {
    SentenceStyle style;
    style.talker = spec.talker;
    style.minuteDecimals = spec.minuteDecimals;
    SentenceStyle gsaStyle = style;
    SentenceStyle gpsView = style; // satellites in view are reported per constellation
    gpsView.talker = "GP";
    SentenceStyle glonass = style;
    glonass.talker = "GL";
    std::string text;
    for (const DriveFix& f : fixes) {
        text += WriteRmc(f.record, style);
        text += WriteGga(f.record, style);
        // In this mode gpsReceived and glonass have no effect, and satellitesUsed shows only in
        // GGA.
        if (spec.multiGnss) {
            std::vector<GnssView> view = MultiGnssView(f.record.valid);
            // The index plus one is the NMEA system id (1 GPS, 2 GLONASS, 3 Galileo, 4 BeiDou), so
            // the order in which MultiGnssView adds its systems must stay.
            for (size_t s = 0; s < view.size(); ++s) {
                std::vector<int> used;
                for (const SatelliteView& v : view[s].first)
                    if (v.snr > 0 && f.record.valid) used.push_back(v.id);
                text += WriteGsa(used, gsaStyle, int(s) + 1);
            }
            for (const GnssView& v : view) {
                SentenceStyle groups = style;
                groups.talker = v.talker;
                for (const std::string& s : WriteGsv(v.first, groups, v.signalId))
                    text += s;
                if (!v.second.empty())
                    for (const std::string& s : WriteGsv(v.second, groups, v.secondSignalId))
                        text += s;
            }
            continue;
        }
        std::vector<int> used = {3, 6, 9, 12, 17, 19, 22, 28};
        // Keeps the first satellitesUsed ids. The count must be 0 to 8, as a larger one would pad
        // the list with id 0.
        used.resize(size_t(f.record.satellitesUsed));
        text += WriteGsa(used, gsaStyle);
        // With gpsReceived = 7, satellites 24 and 27 get -1, which WriteGsv prints as an empty
        // field; 0 is printed as 00.
        std::vector<SatelliteView> gps;
        for (int i = 0; i < 9; ++i)
            gps.push_back({3 + 3 * i, 10 + 7 * i, (40 * i) % 360,
                           i >= spec.gpsReceived ? -1
                           : f.record.valid      ? 30 + i
                                                 : (i < 2 ? 25 : 0)});
        for (const std::string& s : WriteGsv(gps, gpsView))
            text += s;
        if (spec.glonass) {
            std::vector<SatelliteView> gl = {
                {65, 30, 100, 33}, {66, 45, 200, 35}, {72, 12, 300, 0}, {80, 60, 20, 28}};
            for (const std::string& s : WriteGsv(gl, glonass))
                text += s;
        }
    }
    return text;
}

} // namespace gpskit
