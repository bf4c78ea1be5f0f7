#include "platform/qcode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/build_paths.h"

#include <string>

namespace test_qcode {

TEST(QCode, EncodesTheCornersBordersAndTheOutsideAsTheConversionIsDefined) {
    const struct {
        int32_t x, y;
        const char* code;
    } cases[] = {
        {410848720, 81360220, "88998j12g"},
        {252333700, 18237300, "700000000"},   // south-west corner
        {378333700, 144237300, "7uy1yuy1y"},  // on both borders: west and south
        {378333800, 144237400, "510001000"},  // one code unit east and north
        {504333799, 270237399, "5uy1yuy1y"},  // north-east corner
        {504333800, 270237399, "100000000"},  // one unit further east
        {504333799, 270237400, "100000000"},  // one unit further north
        {252333600, 100000000, "100000000"},  // west of 70 degrees
        {400000000, 18237200, "100000000"},   // south of 5 degrees
        {-400000000, -10000000, "100000000"}, // the other side of the world
    };
    for (const auto& c : cases) {
        char out[10] = "xxxxxxxxx";
        EXPECT_STREQ(CoordToQCode(c.x, c.y, out), c.code) << c.x << "," << c.y;
    }
}

TEST(QCode, DecodesBothFormsInEitherCaseAndReportsBadTextWithoutWriting) {
    const struct {
        const char* text;
        int32_t result, x, y;
    } cases[] = {
        {"88998j12g", 0, 410848700, 81360200},
        {"88998J12G", 0, 410848700, 81360200},
        {"5l0000000", 0, 378333700, 144237300}, // L and O count as 0
        {"500000000", 0, 378333700, 144237300},
        {"5o0000000", 0, 378333700, 144237300},
        {"12345678", -1, 0, 0},
        {"1234567890", -1, 0, 0},
        {"", -1, 0, 0},
        {"9abcdefgh", -2, 0, 0},
        {"0abcdefgh", -2, 0, 0},
        {"5abc-efgh", -3, 0, 0},
        {"8abcdefg\x80", -3, 0, 0},
        {"1ABC-EFGH", -2, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t x = -7, y = -7;
        EXPECT_EQ(QCodeToCoord(c.text, &x, &y), c.result) << c.text;
        EXPECT_EQ(x, c.result == 0 ? c.x : -7) << c.text;
        EXPECT_EQ(y, c.result == 0 ? c.y : -7) << c.text;
    }
    int32_t x = 0, y = 0;
    EXPECT_EQ(QCodeToCoord(nullptr, &x, &y), -1);
}

TEST(QCode, TheFirstFormReadsOAsZeroAndMeetsItsOwnEncoder) {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(QCodeToCoord("1O0000000", &x1, &y1), 0);
    ASSERT_EQ(QCodeToCoord("100000000", &x2, &y2), 0);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
    // A first-form code of a point decodes to the same code-unit corner as the current form.
    for (const auto& p : {std::pair{410848720, 81360220}, std::pair{300000000, 200000000},
                          std::pair{470000000, 150000000}}) {
        const int32_t X = (p.first - 333700) / 100, Y = (p.second - 237300) / 100;
        char first[10], current[10];
        EncodeQCodeUnitsBase35(X, Y, first);
        EncodeQCodeUnits(X, Y, current);
        int32_t ax = 0, ay = 0, bx = 0, by = 0;
        ASSERT_EQ(QCodeToCoord(first, &ax, &ay), 0) << first;
        ASSERT_EQ(QCodeToCoord(current, &bx, &by), 0) << current;
        EXPECT_EQ(ax, bx) << first << " " << current;
        EXPECT_EQ(ay, by);
        EXPECT_LE(p.first - ax, 99);
        EXPECT_LE(p.second - ay, 99);
    }
}

// A round trip over the covered area moves a point by less than one code unit.
TEST(QCode, RoundTripsStayWithinOneCodeUnitAcrossTheArea) {
    for (int32_t x = 253000000; x < 504000000; x += 7777777)
        for (int32_t y = 18300000; y < 270000000; y += 5555555) {
            char code[10];
            CoordToQCode(x, y, code);
            int32_t bx = 0, by = 0;
            ASSERT_EQ(QCodeToCoord(code, &bx, &by), 0) << code;
            EXPECT_GE(x - bx, 0);
            EXPECT_LE(x - bx, 99);
            EXPECT_GE(y - by, 0);
            EXPECT_LE(y - by, 99);
        }
}

// A million seeded points of the covered area (and a margin around it): inside, the round trip
// moves a point by at most 99 units on each axis; outside, the marker text comes out.
TEST(QCode, AMillionSeededPointsComeBackWithin99Units) {
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int32_t> xs(250000000, 506000000), ys(16000000, 272000000);
    for (int i = 0; i < 1000000; ++i) {
        const int32_t x = xs(random), y = ys(random);
        char code[10];
        CoordToQCode(x, y, code);
        const int32_t X = (x - 333700) / 100, Y = (y - 237300) / 100;
        const bool inside = X >= 2520000 && X <= 5040000 && Y >= 180000 && Y <= 2700000;
        if (!inside) {
            ASSERT_STREQ(code, "100000000") << x << " " << y;
            continue;
        }
        int32_t bx = 0, by = 0;
        ASSERT_EQ(QCodeToCoord(code, &bx, &by), 0) << code;
        ASSERT_GE(x - bx, 0) << code;
        ASSERT_LE(x - bx, 99) << code;
        ASSERT_GE(y - by, 0) << code;
        ASSERT_LE(y - by, 99) << code;
    }
}

// The kit's independent conversion (tools/qcodekit/qcode_reference.py, written from the
// description of the codes) agrees on seeded points, on the corners and on typed texts of
// every kind: both forms, either case, "L" and "O", wrong lengths and characters.
TEST(QCode, TheKitsIndependentConversionAgrees) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> xs(250000000, 506000000), ys(16000000, 272000000);
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i)
        lines.push_back("E " + std::to_string(xs(random)) + " " + std::to_string(ys(random)));
    for (const char* e : {"E 410848720 81360220", "E 252333700 18237300", "E 378333700 144237300",
                          "E 378333800 144237400", "E 504333799 270237399", "E 504333899 270237399",
                          "E 504333799 270237499", "E 252333600 18237300", "E -5 -5"})
        lines.push_back(e);
    const std::string symbols = "0123456789abcdefghijklmnopqrstuvwxyzABCDELOZ-";
    std::uniform_int_distribution<size_t> pick(0, symbols.size() - 1);
    std::uniform_int_distribution<int> region(1, 9);
    for (int i = 0; i < 20000; ++i) {
        std::string text(1, char('0' + region(random)));
        for (int k = 0; k < 8; ++k)
            text += symbols[pick(random)];
        lines.push_back("D " + text);
    }
    for (const char* d :
         {"D 88998j12g", "D 88998J12G", "D 12345678", "D 9abcdefgh", "D 5abc-efgh", "D 1ABC-EFGH",
          "D 5l0000000", "D 500000000", "D 1O0000000", "D 100000000", "D 5zzzzzzzz", "D 4ZZZZZZZZ"})
        lines.push_back(d);
    // Named by the process: other runs of this test (another build's, on the same machine) share
    // the temporary folder.
    const std::string base = ::testing::TempDir() + "qcode_reference_" + std::to_string(::getpid());
    const std::string in = base + "_in.txt";
    const std::string out = base + "_out.txt";
    {
        std::ofstream f(in);
        for (const std::string& l : lines)
            f << l << "\n";
    }
    const std::string command =
        OracleCommand("tools/qcodekit/qcode_reference.py") + " < '" + in + "' > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream answers(out);
    for (const std::string& l : lines) {
        std::string expected;
        ASSERT_TRUE(std::getline(answers, expected)) << l;
        if (l[0] == 'E') {
            int32_t x = 0, y = 0;
            std::sscanf(l.c_str() + 2, "%d %d", &x, &y);
            char code[10];
            CoordToQCode(x, y, code);
            EXPECT_EQ(std::string(code), expected) << l;
        } else {
            int32_t x = -7, y = -7;
            const int32_t rc = QCodeToCoord(l.c_str() + 2, &x, &y);
            const std::string got = std::to_string(rc) + " " + std::to_string(rc == 0 ? x : 0) +
                                    " " + std::to_string(rc == 0 ? y : 0);
            EXPECT_EQ(got, expected) << l;
            if (rc != 0) {
                EXPECT_EQ(x, -7) << "nothing written on failure";
            }
        }
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
}

} // namespace test_qcode
