#pragma once
// A check box whose caption can be aligned and wrapped, and which can look
// like a push button that stays down while it is checked. OnClick fires for
// the user's clicks and key presses only, never for SetChecked.
#include <QCheckBox>

#include <functional>

enum THorizontalAlignment { haLeft, haCenter, haRight };
enum TVerticalAlignment { vaTop, vaCenter, vaBottom };

class TMyCheckBox : public QCheckBox {
public:
    explicit TMyCheckBox(const QString& caption = {}, QWidget* parent = nullptr);

    THorizontalAlignment HorAlignment() const { return hor_; }
    void SetHorAlignment(THorizontalAlignment alignment);
    TVerticalAlignment VerAlignment() const { return ver_; }
    void SetVerAlignment(TVerticalAlignment alignment);
    bool LikeButton() const { return likeButton_; }
    void SetLikeButton(bool likeButton);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wrap);

    bool Checked() const { return isChecked(); }
    // A value set by the program: no OnClick.
    void SetChecked(bool checked) { setChecked(checked); }
    std::function<void(TMyCheckBox&)> OnClick;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int TextFlags() const;
    QRect TextRect() const;
    // Stores a look property; a change applies the new look.
    template <class T>
    void Restyle(T& field, T value)
    {
        if (field != value) {
            field = value;
            updateGeometry();
            update();
        }
    }

    THorizontalAlignment hor_ = haLeft;
    TVerticalAlignment ver_ = vaCenter;
    bool likeButton_ = false;
    bool wordWrap_ = false;
};
