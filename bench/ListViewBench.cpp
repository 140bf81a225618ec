// The owner-data list at the design load of a million rows: the time to show
// it (row count set, window shown, first page painted) and the time to paint
// a page after scrolling, which must stay under 16 ms (one frame at 60 Hz).
#include "controls/MyListView.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int kRows = 1000000;

// Builds the list without any row data: in owner-data mode the text comes from OnData, by index.
// The caller still has to set the row count and show the list.
std::unique_ptr<TMyListView> MakeList()
{
    auto lv = std::make_unique<TMyListView>();
    lv->AddColumn(QStringLiteral("Subject"), 350);
    lv->AddColumn(QStringLiteral("Q"), 20);
    lv->AddColumn(QStringLiteral("Lines"), 60, TAlignment::taRightJustify);
    lv->AddColumn(QStringLiteral("From"), 150);
    lv->AddColumn(QStringLiteral("Date"), 100);
    lv->SetOwnerData(true);
    lv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // All text follows from the index: row 10 reads "release 10 ... (part 4/7)", since 10 % 7 + 1
    // is 4, with 110 lines and the date "Mar 11".
    lv->OnData = [](TListItem& item) {
        item.Caption = QStringLiteral("Re: [ANN] release %1 of the widget toolkit (part %2/7)")
                           .arg(item.Index)
                           .arg(item.Index % 7 + 1);
        // The order must match the columns added after Subject: Q (left empty), Lines, From, Date.
        item.SubItems = {QString(), QString::number(100 + item.Index % 900),
                         QStringLiteral("Poster %1 <p%1@example.invalid>").arg(item.Index % 5000),
                         QStringLiteral("Mar %1").arg(item.Index % 28 + 1)};
    };
    lv->OnDrawItem = DrawListViewRow;
    lv->resize(800, 600);
    return lv;
}

void BM_ShowMillionRows(benchmark::State& state)
{
    for (auto _ : state) {
        auto lv = MakeList();
        lv->SetItemCount(kRows);
        lv->show();
        // repaint() paints before it returns, whereas update() would only queue the work.
        lv->viewport()->repaint();
        QApplication::processEvents();
        // Destroying the list and handling the events left over stay out of the measured time.
        state.PauseTiming();
        lv.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowMillionRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PaintPageAfterScroll(benchmark::State& state)
{
    auto lv = MakeList();
    lv->SetItemCount(kRows);
    lv->show();
    QApplication::processEvents();
    // The fixed seed gives the same sequence of rows on every run, so results can be compared.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> row(0, kRows - 1);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Moving the scroll bar is not timed, only the repaint after it. A value beyond the bar's
        // maximum is clamped by Qt.
        lv->verticalScrollBar()->setValue(row(rng));
        state.ResumeTiming();
        lv->viewport()->repaint();
        rows += lv->RowsPerPage();
    }
    state.counters["rows_per_page"] = double(rows) / double(state.iterations());
}
BENCHMARK(BM_PaintPageAfterScroll)->Unit(benchmark::kMillisecond);

void BM_ChangeItemCountKeepingSelection(benchmark::State& state)
{
    auto lv = MakeList();
    lv->SetItemCount(kRows);
    lv->show();
    QApplication::processEvents();
    lv->selectAll();
    // One iteration is two count changes, one row fewer and back again, with the selection made
    // once before the loop.
    for (auto _ : state) {
        lv->SetItemCount(kRows - 1);
        lv->SetItemCount(kRows);
    }
    state.counters["selected"] = double(lv->SelCount());
}
BENCHMARK(BM_ChangeItemCountKeepingSelection)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first. A
    // value already set by the user is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
