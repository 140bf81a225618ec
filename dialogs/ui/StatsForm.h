#pragma once
// "Statistics" / "Set number of headers to download": the form over
// TStatsModel, with the three bit sets drawn as bars of runs.
#include "dialogs/StatsModel.h"

#include <QDialog>
#include <QWidget>

#include <array>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TTrackBarNoSel;

// One bar: black, the columns the set bits cover in its colour.
class TBitRunPicture final : public QWidget {
public:
    TBitRunPicture(QColor Color, QWidget* parent = nullptr);
    void SetBits(const TBitSet* Bits)
    {
        bits_ = Bits;
        Refresh();
    }
    // The bits changed: the columns are worked out again at the next paint.
    void Refresh()
    {
        spansWidth_ = -1;
        update();
    }
    QSize sizeHint() const override { return {360, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    const TBitSet* bits_ = nullptr;
    std::vector<TColumnSpan> spans_; // for spansWidth_
    int spansWidth_ = -1;
};

class TStatsForm final : public QDialog {
    Q_OBJECT
public:
    TStatsForm(TStatsFormData& Data, const TStatsBits& Bits, QWidget* parent = nullptr);

    const TStatsModel& Model() const { return model_; }
    void done(int r) override;

    QLabel *lbFrom = nullptr, *lbTo = nullptr, *lbEst = nullptr;
    TTrackBarNoSel* Trackbar = nullptr;
    QSpinBox* edNum = nullptr;
    QLineEdit* edTotal = nullptr;
    TBitRunPicture *imXovers = nullptr, *imReads = nullptr, *imKills = nullptr;
    QPushButton* bClear = nullptr;
    std::array<QRadioButton*, 4> rgOptions{};
    std::array<QLabel*, 5> AllFigures{};
    std::array<QLabel*, 5> FilterFigures{};
    QPushButton *bOkay = nullptr, *bCancel = nullptr;

private:
    void ShowSetPoint();

    TStatsFormData& data_;
    TStatsBits bits_;
    TStatsModel model_;
    bool showing_ = false;
};
