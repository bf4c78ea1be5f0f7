#include "platform/qcode.h"

#include <gtest/gtest.h>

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

} // namespace test_qcode
