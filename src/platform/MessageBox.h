#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace platform {

enum class MsgKind { Warning, Error, Information, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgResult { Ok, Cancel, Yes, No };

using MsgResponder = std::function<MsgResult(MsgKind, MsgButtons, const QString& text)>;

// Every modal message of the program goes through here, so tests can answer them.
MsgResult showMessage(MsgKind kind, MsgButtons buttons, const QString& text, QWidget* parent = nullptr);

// Replaces the boxes by a function (tests); an empty function restores the real boxes.
void setMessageResponder(MsgResponder responder);

} // namespace platform
