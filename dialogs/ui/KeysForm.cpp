/*
 * Shows a key map in a list that holds no rows itself and passes the user's choices to a
 * TKeyMapModel borrowed from the caller. Choosing a row, pressing a key and clicking Set each call
 * the model and then UpdateControls(), which takes the labels and enabled states from it. The
 * model is attached by Load() and dropped when Execute() returns, so the handlers test for it
 * first.
 */
#include "dialogs/ui/KeysForm.h"

#include "controls/KeyCaptureBox.h"
#include "controls/MyListView.h"
#include "dialogs/KeyMapModel.h"
#include "platform/TextCodec.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // Keeps QLabel from reading a text that contains tags as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

TKeysForm::TKeysForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmKeys"));
    setWindowTitle(QStringLiteral("Keyboard Mapping"));
    lv_ = new TMyListView(this);
    lv_->setObjectName(QStringLiteral("LV"));
    lv_->SetOwnerData(true);
    lv_->SetGridLines(true);
    lv_->setSelectionMode(QAbstractItemView::SingleSelection);
    lv_->AddColumn(QStringLiteral("Window"), 80);
    lv_->AddColumn(QStringLiteral("Key"), 80);
    lv_->AddColumn(QStringLiteral("Function"), 300);
    lv_->AddColumn(QStringLiteral("ID"), 150);
    lv_->OnData = [this](TListItem& item) {
        // The list keeps its item count after Execute() drops the model, so a row may be asked for
        // when there is nothing to read.
        if (!model_ || item.Index < 0 || size_t(item.Index) >= model_->Rows().size())
            return;
        const TKeyRow& r = model_->Rows()[size_t(item.Index)];
        item.Caption = BytesToText(r.Window);
        item.SubItems = {BytesToText(model_->KeyText(size_t(item.Index))), BytesToText(r.Function),
                         BytesToText(r.Id)};
    };
    // Mouse events arrive at the viewport and key events at the list itself, so both need the
    // filter.
    lv_->viewport()->installEventFilter(this);
    lv_->installEventFilter(this);

    lbFunc_ = PlainLabel({}, this);
    lbFunc_->setObjectName(QStringLiteral("lbFunc"));
    lbUsed_ = PlainLabel({}, this);
    lbUsed_->setObjectName(QStringLiteral("lbUsed"));
    hotKey_ = new TKeyCaptureBox(this);
    hotKey_->setObjectName(QStringLiteral("HotKey"));
    connect(hotKey_, &TKeyCaptureBox::KeyPressed, this, [this] { KeyPressed(); });
    bSet_ = new QPushButton(QStringLiteral("Set"), this);
    bSet_->setObjectName(QStringLiteral("bSet"));
    // Push buttons in a dialog are auto-default, so Enter in the list could press one; here Enter
    // moves on to the capture box instead.
    bSet_->setAutoDefault(false);
    connect(bSet_, &QPushButton::clicked, this, [this] { bSetClick(); });
    bOk_ = new QPushButton(QStringLiteral("Okay"), this);
    bOk_->setObjectName(QStringLiteral("bOk"));
    bOk_->setAutoDefault(false);
    connect(bOk_, &QPushButton::clicked, this, [this] { done(mrOk); });
    bCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel_->setObjectName(QStringLiteral("bCancel"));
    bCancel_->setAutoDefault(false);
    connect(bCancel_, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto* grid = new QGridLayout;
    grid->addWidget(PlainLabel(QStringLiteral("Changing:"), this), 0, 0);
    grid->addWidget(lbFunc_, 0, 1, 1, 2);
    grid->addWidget(PlainLabel(QStringLiteral("Currently used by:"), this), 1, 0);
    grid->addWidget(lbUsed_, 1, 1, 1, 2);
    grid->addWidget(hotKey_, 2, 0, 1, 2);
    grid->addWidget(bSet_, 2, 2);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bOk_);
    buttons->addWidget(bCancel_);
    auto* top = new QVBoxLayout(this);
    top->addWidget(lv_, 1);
    top->addLayout(grid);
    top->addLayout(buttons);
    resize(660, 440);
}

void TKeysForm::Load(TKeyMapModel& Model)
{
    // Attached first, because OnData and UpdateControls() read through this pointer. The model
    // must live as long as it stays attached.
    model_ = &Model;
    hotKey_->SetKey(0);
    lv_->SetItemCount(int(Model.Rows().size()));
    lv_->clearSelection();
    UpdateControls();
    lv_->setFocus();
}

TModalResult TKeysForm::Execute(TKeyMapModel& Model)
{
    Load(Model);
    const int r = exec();
    model_ = nullptr;
    // Anything but mrOk, such as the code from Escape, is reported as mrCancel.
    return r == mrOk ? mrOk : mrCancel;
}

bool TKeysForm::eventFilter(QObject* watched, QEvent* event)
{
    if (model_ && (watched == lv_ || watched == lv_->viewport())) {
        if (event->type() == QEvent::MouseButtonRelease)
            RowChosen();
        else if (event->type() == QEvent::KeyRelease) {
            // Acting on release means the list has already handled the press and moved its focused
            // row. It also runs before the Enter test below, which needs the capture box's state
            // for the new row.
            RowChosen();
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && hotKey_->isEnabled())
                hotKey_->setFocus();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TKeysForm::RowChosen()
{
    const int row = lv_->FocusedIndex();
    if (row < 0)
        return;
    // Chosen first, since HotKey() is then read for that row.
    model_->Choose(row);
    hotKey_->SetKey(model_->HotKey());
    UpdateControls();
}

void TKeysForm::KeyPressed()
{
    if (!model_)
        return;
    // The key goes to the model at once, so the "Currently used by" text can follow it before Set
    // is clicked.
    model_->Press(hotKey_->Key());
    UpdateControls();
}

void TKeysForm::bSetClick()
{
    if (!model_)
        return;
    model_->Set();
    // The list stores no texts, so it must repaint to fetch the changed key through OnData.
    lv_->viewport()->update();
    UpdateControls();
}

// Needs an attached model and does not test for one; its callers see to that.
void TKeysForm::UpdateControls()
{
    lbFunc_->setText(BytesToText(model_->ChangingText()));
    lbUsed_->setText(BytesToText(model_->UsedText()));
    hotKey_->setEnabled(model_->HotKeyEnabled());
    bSet_->setEnabled(model_->SetEnabled());
    bSet_->setText(QString::fromLatin1(model_->SetCaption()));
    bOk_->setEnabled(model_->OkEnabled());
}
