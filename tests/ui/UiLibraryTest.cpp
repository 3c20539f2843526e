/*
 * Shows a hand view on its own and checks that it renders to a picture that is not null.
 */
#include "UiTestSupport.h"
#include "ui/VelmoraHandWidget.h"

#include <gtest/gtest.h>

TEST(UiLibrary, HandViewConstructsAndShows)
{
    VelmoraHandWidget hand;
    hand.resize(392, 513);
    hand.show();
    EXPECT_FALSE(hand.grab().isNull());
}
