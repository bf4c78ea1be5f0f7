// The projection onto a run of shape points against shapely's nearest point, on seeded random
// polylines: the distance within a unit (the foot is kept in whole units), the foot within two
// unless another segment lies as near.
#include "tests/build_paths.h"
#include "tests/locate/engine/engine_fixture.h"

#include "locate/engine/link_pieces.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_projection_reference {

using ProjectionReferenceTest = PositioningContextTest;

// Draws 600 lines with one car each, writes them to a temporary file, one case per row, and has a
// Python script work out the reference answers. These are read back in the same order and compared
// with ProjectOntoPolyline, so row i of the output must belong to line i. Without shapely the test
// is skipped.
TEST_F(ProjectionReferenceTest, AgreesWithShapelyOnRandomPolylines) {
    if (!PythonHas("shapely")) GTEST_SKIP() << "no python3-shapely";
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int32_t> coord(0, 20000), count(2, 8);
    std::vector<std::vector<LinkPoint>> lines;
    std::vector<LinkPoint> cars;
    for (int32_t n = 0; n < 600; ++n) {
        std::vector<LinkPoint> line;
        // The count is drawn once; a rejected point does not grow the line, so drawing goes on
        // until it has that many.
        for (int32_t k = count(rng); int32_t(line.size()) < k;) {
            LinkPoint p{coord(rng), coord(rng)};
            // Half the lines short, so feet beyond the ends and at corners come often.
            if (n % 2 == 1 && !line.empty())
                p = {line.back().x + coord(rng) / 20 - 500, line.back().y + coord(rng) / 20 - 500};
            // A point equal to the one before would make a segment of no length.
            if (line.empty() || p.x != line.back().x || p.y != line.back().y) line.push_back(p);
        }
        lines.push_back(line);
        cars.push_back({coord(rng), coord(rng)});
    }
    // The process id keeps test runs going on at the same time out of each other's files.
    const std::string stem =
        (std::filesystem::temp_directory_path() / ("navi_projection_" + std::to_string(::getpid())))
            .string();
    {
        // The inner scope closes the stream, so the cases are on disk before the script reads
        // them.
        std::ofstream out(stem + ".cases");
        for (size_t i = 0; i < lines.size(); ++i) {
            out << cars[i].x << ' ' << cars[i].y;
            for (const LinkPoint& p : lines[i])
                out << ' ' << p.x << ' ' << p.y;
            out << '\n';
        }
    }
    std::string check = OracleCommand("tests/locate/match/projection_check.py") + " '" + stem +
                        ".cases' > '" + stem + ".out'";
    ASSERT_EQ(std::system(check.c_str()), 0);
    std::ifstream in(stem + ".out");
    int32_t feetCompared = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        double distance = 0, x = 0, y = 0;
        int unique = 0;
        ASSERT_TRUE(in >> distance >> x >> y >> unique) << "case " << i;
        const std::vector<LinkPoint>& line = lines[i];
        int32_t fx = 0, fy = 0;
        uint16_t segment = 0, kind = 0, inside = 0;
        double d = -1;
        ASSERT_EQ(ProjectOntoPolyline(&nav_, int32_t(line.size()), line.data(), 0,
                                      int32_t(line.size()) - 1, cars[i].x, cars[i].y, &fx, &fy,
                                      &segment, &kind, &d, &inside),
                  1);
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_NEAR(d, distance, 1.0);
        // The last point's own index is allowed, as a foot held at the line's end reports it.
        ASSERT_LT(segment, line.size());
        // With two segments equally near, either foot is right, so only the distance is compared.
        if (unique == 0) continue;
        ++feetCompared;
        EXPECT_LE(std::hypot(fx - x, fy - y), 2.0) << "ours " << fx << "," << fy;
    }
    // Keeps the test from passing with most feet skipped: at least 501 of the 600 must be
    // compared.
    EXPECT_GT(feetCompared, 500);
    std::filesystem::remove(stem + ".cases");
    std::filesystem::remove(stem + ".out");
}

} // namespace test_projection_reference
