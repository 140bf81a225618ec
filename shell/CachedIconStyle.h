#pragma once
// The application's style with its standard icons made once: every MDI
// child window asks for six of them (its title-bar buttons and system
// menu), and the style would read each from its picture files again. The
// title-bar buttons and the tool bar's extension arrow are our own
// pictures.
#include <QHash>
#include <QProxyStyle>

class TCachedIconStyle final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    mutable QHash<int, QIcon> icons_;
};
