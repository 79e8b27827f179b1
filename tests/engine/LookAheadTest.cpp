#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "platform/engine/LookAhead.h"

using namespace vl;

namespace {

struct Asked {
    std::vector<std::size_t> far, near;
};

// What each stage is asked for, entry by entry, in a pass that moves on one by one and
// in one that says its own place: the entries LOOK_AHEAD and half of it on, never one
// past the end.
TEST(LookAhead, EachStageIsAskedItsDistanceOnAndNothingPastTheEnd) {
    for (std::size_t count :
         {std::size_t{0}, std::size_t{1}, LOOK_AHEAD / 2, LOOK_AHEAD + 1, 3 * LOOK_AHEAD}) {
        const std::vector<int> list(count);
        for (bool byPlace : {false, true}) {
            Asked asked;
            LookAhead ahead(
                ListCursor{list}, [&](std::size_t at) { asked.far.push_back(at); },
                [&](std::size_t at) { asked.near.push_back(at); });
            for (std::size_t i = 0; i < count; ++i) {
                if (byPlace)
                    ahead.from(i);
                else
                    ahead.next();
            }
            Asked expected;
            for (std::size_t i = 0; i < count; ++i) {
                if (i + LOOK_AHEAD < count) expected.far.push_back(i + LOOK_AHEAD);
                if (i + LOOK_AHEAD / 2 < count) expected.near.push_back(i + LOOK_AHEAD / 2);
            }
            EXPECT_EQ(asked.far, expected.far) << count << (byPlace ? " by place" : " one by one");
            EXPECT_EQ(asked.near, expected.near) << count << (byPlace ? " by place" : " one by one");
        }
    }
}

// A list that grows during the pass is read where it stands: the stages reach the
// entries added behind them.
TEST(LookAhead, AListThatGrowsDuringThePassIsReadWhereItStands) {
    std::vector<int> list(4);
    list.reserve(4); // the growth below moves it
    std::vector<std::size_t> asked;
    LookAhead ahead(ListCursor{list}, [&](std::size_t at) { asked.push_back(at); });
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (int k = 0; k < 2 && list.size() < 3 * LOOK_AHEAD; ++k)
            list.push_back(0); // two for every entry passed: the end runs ahead of the stage
        ahead.from(i);
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), list.size() - 1);
}

} // namespace
