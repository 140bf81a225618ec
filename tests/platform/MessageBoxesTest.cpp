// The error box and the input boxes over the injectable boxes.
#include "platform/MessageBoxes.h"

#include "tests/support/FakeBoxes.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxes, ShowErrorGoesToTheErrorBox)
{
    TFakeBoxes boxes;
    ShowError("Cannot open x");
    EXPECT_EQ(boxes.Errors(), std::vector<std::string>{"Cannot open x"});
}

TEST(MessageBoxes, InputText)
{
    struct Case {
        const char* name;
        std::deque<std::string> inputs; // an empty queue cancels
        std::string start;
        bool result;
        std::string value;
        size_t boxes;
    };
    // Each answer is trimmed before it is judged, so "   " counts as empty and the box comes up
    // again: {"   ", "b"} takes two boxes. An overlong answer is not asked again but cut, 300
    // letters to 255, in a single box.
    const Case cases[] = {
        {"OK trims", {"  hello\t"}, "x", true, "hello", 1},
        {"empty OK asks again", {"   ", "b"}, "a", true, "b", 2},
        {"cancel keeps the value, trimmed", {}, " keep ", false, "keep", 1},
        {"empty then cancel", {""}, "a", false, "", 2},
        {"cut to 255", {std::string(300, 'z')}, "", true, std::string(255, 'z'), 1},
    };
    for (const auto& c : cases) {
        TFakeBoxes boxes;
        boxes.Inputs = c.inputs;
        std::string v = c.start;
        // The text goes in and out through v, and even a cancel changes it: " keep " comes back as
        // "keep" with a false result.
        EXPECT_EQ(InputText("Cap", "Prompt", v, '*'), c.result) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
        EXPECT_EQ(boxes.Shown.size(), c.boxes) << c.name;
    }
}

TEST(MessageBoxes, InputInteger)
{
    struct Case {
        const char* name;
        int32_t min, max, start;
        std::deque<std::string> inputs;
        bool result;
        int32_t value;
    };
    // A refused number stays in the variable: 11 is outside 1 to 10, the next box is cancelled,
    // and the call returns false with 11 left behind. A caller must look at the result before
    // using the value. Equal limits switch the range check off, so -40 passes for 1 and 1.
    const Case cases[] = {
        {"in range", 1, 10, 5, {"7"}, true, 7},
        {"not a number, then one", 1, 10, 5, {"x", "3"}, true, 3},
        {"out of range, then in", 1, 10, 5, {"11", "10"}, true, 10},
        {"out of range, then cancel keeps it", 1, 10, 5, {"11"}, false, 11},
        {"min equals max: any number", 1, 1, 5, {"-40"}, true, -40},
        {"hex", 0, 100, 0, {"$10"}, true, 16},
    };
    for (const auto& c : cases) {
        TFakeBoxes boxes;
        boxes.Inputs = c.inputs;
        int32_t v = c.start;
        EXPECT_EQ(InputInteger("Cap", "Prompt", c.min, c.max, v), c.result) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
}

} // namespace
