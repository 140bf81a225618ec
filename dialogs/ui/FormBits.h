#pragma once
// Small pieces the dialogs' forms share: plain-text labels and the
// conversions at the display edge.
#include "platform/TextCodec.h"

#include <QLabel>
#include <QString>

#include <string>
#include <string_view>

inline QLabel* PlainLabel(const QString& text, QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

inline QString Text(std::string_view bytes)
{
    return BytesToText(bytes);
}

inline std::string Bytes(const QString& text)
{
    return TextToBytes(text);
}
