// The position filter: which raw fixes make the mean, and when it is dropped.
#include <gtest/gtest.h>

#include <cmath>

#include "PositionFilter.h"

using zrdevice::GpsFixFilter;
using Fix = GpsFixFilter::Fix;

namespace {

// Shenzhen, in micro-degrees; one kilometre north is about 8983 micro-degrees.
constexpr int kLongitude = 114057866;
constexpr int kLatitude = 22543096;
// One degree north is about 111.32 km, so 1 km is 1 / 111.32 = 0.008983 degrees.
constexpr int kOneKm = 8983;
// Well past the 2 km jump limit, so such a fix is rejected for its distance alone.
constexpr int kFiveKm = 44915;

// Moving only the latitude keeps the distance independent of how far north the point lies.
Fix North(int microDegrees) { return Fix{kLongitude, kLatitude + microDegrees}; }

void ExpectMean(const GpsFixFilter& filter, Fix mean) {
    EXPECT_TRUE(filter.Valid());
    EXPECT_EQ(filter.Mean().longitude, mean.longitude);
    EXPECT_EQ(filter.Mean().latitude, mean.latitude);
}

// A dropped mean reads as 0, 0, so callers must ask Valid() first. The history has to be empty as
// well, or old fixes would return with the next mean.
void ExpectNoMean(const GpsFixFilter& filter) {
    EXPECT_FALSE(filter.Valid());
    EXPECT_EQ(filter.Mean().longitude, 0);
    EXPECT_EQ(filter.Mean().latitude, 0);
    EXPECT_EQ(filter.HistorySize(), 0u);
}

}  // namespace

TEST(GpsFixFilter, FixesAKilometreApartFillTenPlacesAndTheMeanFollows) {
    GpsFixFilter filter;
    ExpectNoMean(filter);
    filter.Step(North(0));
    ExpectMean(filter, North(0));
    // Back and forth between two points 1 km apart.
    for (int i = 1; i < 12; ++i) filter.Step(North(i % 2 ? kOneKm : 0));
    // Twelve fixes went in and ten are kept. Five at 0 and five at 8983 average 4491.5, which is
    // expected as 4491 in whole micro-degrees.
    EXPECT_EQ(filter.HistorySize(), 10u);
    // The oldest two are gone: five fixes at each point remain.
    ExpectMean(filter, North(kOneKm * 5 / 10));
    EXPECT_EQ(filter.RejectCount(), 0);
}

TEST(GpsFixFilter, AJumpIsRejectedAndTheNextCloseFixIsTakenAgain) {
    GpsFixFilter filter;
    filter.Step(North(0));
    filter.Step(North(100));
    filter.Step(North(200));
    // The mean of 0, 100 and 200 is 100, so this lies 5 km from the mean. It counts as a rejection
    // but enters neither the history nor the mean.
    filter.Step(North(100 + kFiveKm));
    ExpectMean(filter, North(100));
    EXPECT_EQ(filter.HistorySize(), 3u);
    EXPECT_EQ(filter.RejectCount(), 1);

    filter.Step(North(300));
    EXPECT_EQ(filter.HistorySize(), 4u);
    // An accepted fix sets the count back to 0, so only rejections in a row add up. The mean is
    // now (0 + 100 + 200 + 300) / 4 = 150.
    EXPECT_EQ(filter.RejectCount(), 0);
    ExpectMean(filter, North(150));
}

TEST(GpsFixFilter, TheJumpLimitIsTwoKilometresFromTheMean) {
    struct Row {
        int north;
        bool taken;
    };
    const Row rows[] = {
        {17876, true},    // 1.99 km
        {18056, false},   // 2.01 km
        {-17876, true},
        {-18056, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.north);
        GpsFixFilter filter;
        // With a single fix in the history the mean is that fix, so the row's offset is exactly
        // the distance under test.
        filter.Step(North(0));
        filter.Step(North(row.north));
        EXPECT_EQ(filter.HistorySize(), row.taken ? 2u : 1u);
    }
}

TEST(GpsFixFilter, TheTwentiethRejectionInARowDropsTheMeanAndTheNextFixStartsAfresh) {
    GpsFixFilter filter;
    filter.Step(North(0));
    for (int i = 1; i <= 19; ++i) filter.Step(North(kFiveKm + i));  // distinct, or they would be duplicates
    ExpectMean(filter, North(0));
    EXPECT_EQ(filter.RejectCount(), 19);

    // This fix is the twentieth rejection and is not taken itself: it only clears the filter,
    // leaving no mean until another fix arrives.
    filter.Step(North(kFiveKm + 20));
    ExpectNoMean(filter);

    // Without a mean there is nothing to measure a jump from, so the filter accepts the new place
    // 5 km away.
    filter.Step(North(kFiveKm + 21));
    ExpectMean(filter, North(kFiveKm + 21));
    EXPECT_EQ(filter.HistorySize(), 1u);
    EXPECT_EQ(filter.RejectCount(), 0);
}

TEST(GpsFixFilter, TheSameRawFixTwiceCountsOnce) {
    GpsFixFilter filter;
    filter.Step(North(0));
    filter.Step(North(0));
    EXPECT_EQ(filter.HistorySize(), 1u);
    filter.Step(North(50));
    // Duplicates are judged against the last raw fix alone, not the whole history: 0, 0, 50, 0
    // leaves three entries.
    filter.Step(North(0));  // the same place again, but not the last fix
    EXPECT_EQ(filter.HistorySize(), 3u);
}

TEST(GpsFixFilter, NoFixForgetsEverythingAndTheSamePlaceCountsAgainAfterwards) {
    GpsFixFilter filter;
    filter.Step(North(0));
    filter.Step(North(40));
    // The last raw fix must be forgotten along with the history; otherwise the 40 below would pass
    // for a duplicate and there would be no mean. The mean of 40, not 20, shows that the older fix
    // at 0 is gone.
    filter.NoFix();
    ExpectNoMean(filter);
    filter.Step(North(40));
    ExpectMean(filter, North(40));
}

TEST(GpsFixFilter, DistanceOnTheKrasovskyEllipsoid) {
    struct Row {
        Fix a;
        Fix b;
        double km;
    };
    // At 60 degrees north a degree east is half as long as on the equator, 55.66 km, because cos
    // 60 is 0.5. Taking the larger latitude, 61, would give about 53.97 km and fail the last row.
    const Row rows[] = {
        {{kLongitude, kLatitude}, {kLongitude, kLatitude}, 0.0},
        {{10000000, 20000000}, {10000000, 21000000}, 111.32137244368334},  // one degree north
        {{10000000, 1}, {11000000, 1}, 111.32138061523438},                // one degree east on the equator
        {{10000000, 60000000}, {11000000, 61000000},                       // the smaller latitude counts
         std::sqrt(55.66069412231445 * 55.66069412231445 + 111.32137244368334 * 111.32137244368334)},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(GpsFixFilter::DistanceKm(row.a, row.b), row.km, 1e-4);
        // Swapping the two points must not change the result, so the choice of latitude cannot
        // depend on their order. The tolerance is 10 cm.
        EXPECT_NEAR(GpsFixFilter::DistanceKm(row.b, row.a), row.km, 1e-4);
    }
}

// Which raw positions count as a fix; "$GPGGA,,2,S,403678,W" gives the last
// but one (the reader does not range-check what it parses).
TEST(GpsRawFix, OnlyTheNorthEastOfTheGlobeIsUsable) {
    // The smallest usable value is one micro-degree; 0.0000009 falls below it. 2147.5 degrees
    // would be 2147500000 micro-degrees, more than a 32-bit int holds, so the range must be
    // checked before the conversion, which C++ leaves undefined for such values and for NAN.
    struct Case {
        double longitude, latitude;
        bool usable;
        Fix fix;
    } cases[] = {
        {114.0578664, 22.5430964, true, {114057866, 22543096}},
        {180.0, 90.0, true, {180000000, 90000000}},
        {0.000001, 0.000001, true, {1, 1}},
        {114.0, 0.0, false, {}},
        {114.0, 0.0000009, false, {}},
        {0.0, 22.5, false, {}},
        {-114.0, 22.5, false, {}},
        {114.0, -22.5, false, {}},
        {180.000001, 22.5, false, {}},
        {114.0, 90.000001, false, {}},
        {2147.5, 22.5, false, {}},
        {-4037.3, -0.0333333, false, {}},
        {1e300, -1e300, false, {}},
        {NAN, 22.5, false, {}},
        {114.0, INFINITY, false, {}},
    };
    for (const auto& c : cases) {
        Fix fix;
        EXPECT_EQ(GpsFixFilter::FromDegrees(c.longitude, c.latitude, fix), c.usable)
            << c.longitude << " " << c.latitude;
        // For a refused position only the return value is checked, so callers should not rely on
        // what the fix then holds.
        if (c.usable) {
            EXPECT_EQ(fix.longitude, c.fix.longitude);
            EXPECT_EQ(fix.latitude, c.fix.latitude);
        }
    }
}
