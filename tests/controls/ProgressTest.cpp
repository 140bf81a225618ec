// The status gauge: percentage and text, the throttled bulk update on a fake
// clock, the range rules, and the painted picture.
#include "controls/ColorFont.h"
#include "controls/InvalidOperation.h"
#include "controls/Progress.h"

#include "tests/controls/WidgetTestUtil.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The widest range the gauge can be given spans 4294967295, more than 32 bits with a sign can
// hold.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(GaugeLogic, Percent)
{
    struct Case {
        int32_t min, max, progress;
        int64_t percent;
    };
    // The result is (progress - min) * 100 / (max - min), cut toward zero: 2 of 3 gives 200 / 3 =
    // 66, and -99 in -100..100 gives 100 / 200 = 0. Nothing is clamped, so 250 of 100 stays 250.
    // An empty range gives 0 where the division would have no answer.
    const Case cases[] = {
        {0, 200, 50, 25},
        {0, 200, 1, 0},
        {0, 100, 37, 37},
        {5, 5, 5, 0},                          // empty range
        {0, 2000000000, 1500000000, 75},       // the product needs 64 bits
        {kMin, kMax, kMax, 100},
        {kMin, kMax, 0, 50},
        {0, 100, 250, 250},                    // a bulk update above the range
        {0, 100, -50, -50},
        {-100, 100, -99, 0},                   // truncates toward zero
        {0, 3, 2, 66},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GaugePercent(c.min, c.max, c.progress), c.percent) << c.min << ".." << c.max << " " << c.progress;
}

TEST(GaugeLogic, Text)
{
    struct Case {
        const char* text;
        int64_t percent;
        const char* shown;
    };
    // The percentage is added only when it is above zero, so 0 and -3 leave the text alone.
    // Without a text the number stands by itself, with no dashes or brackets. Markup characters
    // pass through unchanged.
    const Case cases[] = {
        {"Loading", 25, "Loading -- [25%]"},
        {"Loading", 0, "Loading"},
        {"Loading", -3, "Loading"},
        {"", 37, "37%"},
        {"", 0, ""},
        {"", 250, "250%"},
        {"<b>x</b>", 5, "<b>x</b> -- [5%]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GaugeText(QString::fromUtf8(c.text), c.percent), QString::fromUtf8(c.shown)) << c.text;
}

TEST(GaugeLogic, ThrottleOnAFakeClock)
{
    struct Step {
        uint32_t now;
        bool admitted;
    };
    // The clock starting at 0 lets the first update through all the same.
    const Step steps[] = {{0, true}, {100, false}, {300, false}, {600, true}, {700, false}, {1100, true}};
    // An update passes when at least 500 ticks have gone by since the last one admitted: 1100 -
    // 600 is exactly 500 and is enough. Refused calls do not move LastTick, otherwise 600 would be
    // measured from 300 and refused too.
    TGaugeThrottle t;
    for (const auto& s : steps)
        EXPECT_EQ(t.Admit(s.now, 500), s.admitted) << s.now;
    EXPECT_EQ(t.LastTick, 1100u);

    // The difference is taken in unsigned 32 bits, so it stays right across the wrap. From
    // 0xFFFFFF00 to 0x10 is 0x110 = 272 ticks, which is too early. To 0x200 it is 0x300 = 768,
    // which is enough.
    TGaugeThrottle wrap; // the tick count wraps around
    EXPECT_TRUE(wrap.Admit(0xFFFFFF00u, 500));
    EXPECT_FALSE(wrap.Admit(0x00000010u, 500));
    EXPECT_TRUE(wrap.Admit(0x00000200u, 500));
}

struct TClockedGauge {
    TProgress g;
    uint32_t now = 0;
    TClockedGauge()
    {
        // The gauge reads the time through this function, so a test moves the clock by setting
        // now. The lambda captures this, and the object must not be copied or moved.
        g.TickCount = [this] { return now; };
        g.UpdateFrequency = 500;
    }
};

TEST(GaugeBulkUpdate, ThrottlesOnlyInsideTheRange)
{
    TClockedGauge c;
    c.now = 0;
    c.g.SetAll(QStringLiteral("one"), 0, 1000, 10);
    EXPECT_EQ(c.g.Text(), QStringLiteral("one"));
    // Only 100 of the 500 ticks have passed and 20 lies inside the range, so the whole call is
    // dropped.
    c.now = 100;
    c.g.SetAll(QStringLiteral("two"), 0, 1000, 20);
    EXPECT_EQ(c.g.Text(), QStringLiteral("one")); // nothing changes, not even the text
    EXPECT_EQ(c.g.Progress(), 10);
    c.now = 110;
    c.g.SetAll(QStringLiteral("end"), 0, 1000, 1000); // the last update is always shown
    EXPECT_EQ(c.g.Progress(), 1000);
    // A progress equal to the minimum passes the throttle just as one equal to the maximum does.
    c.g.SetAll(QStringLiteral("start"), 0, 1000, 0);
    EXPECT_EQ(c.g.Text(), QStringLiteral("start"));
    c.g.SetAll(QString(), 0, 1000, 500); // no text: never throttled
    EXPECT_EQ(c.g.Progress(), 500);
    // The three updates at tick 110 went through without being timed. The next throttled one is
    // therefore measured from 0, and 600 is late enough.
    EXPECT_EQ(c.g.LastTick(), 0u);
    c.now = 600;
    c.g.SetAll(QStringLiteral("later"), 0, 1000, 700);
    EXPECT_EQ(c.g.Text(), QStringLiteral("later"));
    EXPECT_EQ(c.g.LastTick(), 600u);
    c.now = 1200;
    // Unlike SetProgress, the bulk update does not clamp, so the percentage can exceed 100.
    c.g.SetAll(QStringLiteral("over"), 0, 100, 250); // stored as given
    EXPECT_EQ(c.g.Progress(), 250);
    EXPECT_EQ(c.g.PercentDone(), 250);

    // With an interval of zero the update passes even though the clock now reads less than before.
    // Progress 1 lies inside the range, so the exception for its ends plays no part.
    c.g.UpdateFrequency = 0;
    c.now = 601;
    c.g.SetAll(QStringLiteral("free"), 0, 1000, 1);
    EXPECT_EQ(c.g.Text(), QStringLiteral("free"));
}

TEST(GaugeRange, MinAndMaxRules)
{
    TProgress g;
    g.SetProgress(50);
    try {
        // 101 is above the maximum of 100. The upper limit in the message is the maximum less one.
        g.SetMinValue(101);
        FAIL() << "no exception";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Value must be between -2147483647 and 99");
    }
    try {
        // The same rule from the other side: the lower limit in the message is the minimum plus
        // one.
        g.SetMaxValue(-1);
        FAIL() << "no exception";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Value must be between 1 and 2147483647");
    }
    // A refused value leaves both limits as they were.
    EXPECT_EQ(g.MinValue(), 0);
    EXPECT_EQ(g.MaxValue(), 100);
    g.SetMinValue(60); // raises the progress
    EXPECT_EQ(g.Progress(), 60);
    g.SetMaxValue(70);
    g.SetProgress(90); // clamped
    EXPECT_EQ(g.Progress(), 70);
    g.SetMaxValue(65); // lowers it
    EXPECT_EQ(g.Progress(), 65);
    // Equal limits are accepted. They make an empty range, which counts as 0 percent.
    g.SetMinValue(65);
    EXPECT_EQ(g.PercentDone(), 0);
}

TEST(GaugeRange, ProgressRepaintsOnlyWhenThePercentageChanges)
{
    TProgress g;
    g.SetMaxValue(1000);
    g.SetProgress(10);
    g.show();
    QApplication::processEvents();
    // The counter starts after the first display has been painted, so that paint is not included.
    TPaintCounter paints(&g);
    // 10 and 11 of 1000 are both 1 percent. The value is stored, but the picture would be the
    // same.
    g.SetProgress(11);
    QApplication::processEvents();
    EXPECT_EQ(paints.Count, 0);
    EXPECT_EQ(g.Progress(), 11);
    // 25 of 1000 is 2 percent after cutting, so this change has to show.
    g.SetProgress(25);
    QApplication::processEvents();
    EXPECT_EQ(paints.Count, 1);
    g.SetText(QStringLiteral("x"));
    // The second call brings no new text. Both calls together may cost a single paint.
    g.SetText(QStringLiteral("x"));
    QApplication::processEvents();
    EXPECT_EQ(paints.Count, 2);
}

// The forms' look: lime font, red bar, black background.
struct TPaintedGauge {
    TProgress g;
    TPaintedGauge()
    {
        g.resize(200, 20);
        g.SetForeColor(clRed);
        g.SetBackColor(clBlack);
        QFont f(QStringLiteral("DejaVu Sans"));
        // A size in pixels keeps the text the same height whatever the screen resolution.
        f.setPixelSize(15);
        g.setFont(f);
        QPalette pal = g.palette();
        // The gauge takes its text colour from this palette entry.
        pal.setColor(QPalette::WindowText, QColor(0, 255, 0));
        g.setPalette(pal);
    }
    // Counts exact matches from x0 up to but not including x1, over the full height.
    int Count(const QImage& img, QColor c, int x0, int x1) const
    {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = x0; x < x1; ++x)
                n += img.pixelColor(x, y) == c;
        return n;
    }
};

TEST(GaugePaint, BarAndExclusiveOrText)
{
    TPaintedGauge p;
    p.g.SetAll(QStringLiteral("Loading"), 0, 200, 100); // 50%
    QImage img = p.g.Render();
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));        // the frame
    EXPECT_EQ(img.pixelColor(199, 10), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(1, 1), QColor(255, 0, 0));        // filled part
    EXPECT_EQ(img.pixelColor(97, 18), QColor(255, 0, 0));      // F = 50 * 199 / 100 = 99: x 1..98
    EXPECT_EQ(img.pixelColor(99, 18), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(198, 1), QColor(Qt::black));
    // "Loading -- [50%]" starts at x 2: yellow over the bar, lime past it.
    EXPECT_GT(p.Count(img, QColor(255, 255, 0), 1, 98), 10);
    // Exclusive or of lime (0,255,0) with the red bar (255,0,0) gives yellow (255,255,0), and with
    // black it leaves lime. Pure lime over the bar would mean that the text was simply painted on
    // top.
    EXPECT_EQ(p.Count(img, QColor(0, 255, 0), 1, 98), 0);
    EXPECT_GT(p.Count(img, QColor(0, 255, 0), 99, 199), 10);
}

TEST(GaugePaint, EmptyRangeFullBarVerticalAndCentredPercent)
{
    TPaintedGauge p;
    // With the text off, any red pixel belongs to the bar.
    p.g.SetShowText(false);
    p.g.SetAll(QString(), 10, 10, 10);
    EXPECT_EQ(p.Count(p.g.Render(), QColor(255, 0, 0), 0, 200), 0); // no bar
    // The stored progress is three times the range, yet the bar ends inside the frame: x 198 is
    // red and x 199 is still the border.
    p.g.SetAll(QString(), 0, 100, 300);
    QImage full = p.g.Render();
    EXPECT_EQ(full.pixelColor(198, 18), QColor(255, 0, 0));
    EXPECT_EQ(full.pixelColor(199, 18), QColor(Qt::black));

    p.g.SetKind(gkVerticalBar);
    // 50 * 19 / 100 = 9 rows, counted up from the bottom, with row 19 left to the frame.
    p.g.SetAll(QString(), 0, 100, 50); // H = 19, F = 9: rows 10..18
    QImage v = p.g.Render();
    EXPECT_EQ(v.pixelColor(50, 10), QColor(255, 0, 0));
    EXPECT_EQ(v.pixelColor(50, 9), QColor(Qt::black));
    p.g.SetKind(gkText);
    EXPECT_EQ(p.Count(p.g.Render(), QColor(255, 0, 0), 0, 200), 0);

    p.g.SetKind(gkHorizontalBar);
    p.g.SetShowText(true);
    p.g.SetBorderStyle(TBorderStyle::bsNone);
    // Without a border, and with bar and background both black, whatever is not black is text. Its
    // outermost columns then give the extent of "37%".
    p.g.SetForeColor(clBlack);
    p.g.SetAll(QString(), 0, 100, 37); // "37%" centred
    QImage t = p.g.Render();
    int left = 200, right = -1;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            if (t.pixelColor(x, y) != QColor(Qt::black)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0);
    // The gauge is 200 wide, so the middle is 100. A few pixels are allowed for uneven blank space
    // around the glyphs.
    EXPECT_LE(std::abs((left + right) / 2 - 100), 3);
}

} // namespace
