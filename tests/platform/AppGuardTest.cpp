/*
 * Runs handlers that throw or return through RunGuarded() and follows the message to the error
 * box, which opens once the event loop runs.
 */
#include "platform/AppGuard.h"
#include "platform/Exceptions.h"

#include "tests/support/FakeBoxes.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

TEST(AppGuard, AnExceptionFromAHandlerReachesTheErrorBoxLater)
{
    TFakeBoxes boxes;
    bool handled = RunGuarded([]() -> bool { throw Exception("Cannot open the group"); });
    EXPECT_FALSE(handled);
    // The box opens from the event loop, not inside the failed handler.
    EXPECT_TRUE(boxes.Errors().empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Errors(), (std::vector<std::string>{"Cannot open the group"}));

    // A thrown value that is no exception object has no text, so a fixed message is shown.
    RunGuarded([]() -> bool { throw 42; });
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.Errors().size(), 2u);
    EXPECT_EQ(boxes.Errors()[1], "An unknown error occurred");

    EXPECT_TRUE(RunGuarded([] { return true; }));
}

} // namespace
