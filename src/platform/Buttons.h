#pragma once

#include <QSize>
#include <QString>

class QToolButton;
class QWidget;

namespace platform {

// A flat button showing a picture, with its text as the tooltip (and beside the picture where asked for).
QToolButton* pictureButton(const char* name, const QString& picture, const QString& text, QSize iconSize,
                           QWidget* parent);
// A button with a short text alone, as wide as the command row's other text buttons.
QToolButton* textButton(const char* name, const QString& text, QWidget* parent);

} // namespace platform
