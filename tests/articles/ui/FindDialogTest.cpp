/*
 * Drives the find dialog without showing it: OnFind collects each pattern that FindNext hands
 * over, so refused text leaves the collection as it was.
 */
#include "articles/ui/FindDialog.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(FindDialog, HandsOverOnlyUsablePatterns)
{
    TFindDialog d;
    std::vector<std::string> found;
    d.OnFind = [&](const std::string& t) { found.push_back(t); };
    d.FindNext();
    EXPECT_TRUE(found.empty()) << "an empty box finds nothing";
    d.SetText("ab+c");
    d.FindNext();
    d.FindNext();
    EXPECT_EQ(found, (std::vector<std::string>{"ab+c", "ab+c"})) << "Find Next again and again";
    d.SetText("a\tb");
    d.FindNext();
    EXPECT_EQ(found.size(), 2u) << "a control character is refused";
    bool shown = false;
    // The dialog is never shown, so isVisible() would be false for every label; isHidden() tells
    // the label's own state.
    for (QLabel* l : d.findChildren<QLabel*>())
        shown = shown || (!l->isHidden() && l->text().contains(QStringLiteral("control character")));
    EXPECT_TRUE(shown);
}

} // namespace
