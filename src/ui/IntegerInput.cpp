/*
 * A line edit for whole numbers. Typed keys and input-method commits keep only digits and minus
 * signs. When the box loses focus, its text is rewritten as the clamped leading integer, or left
 * empty for zero. Text that arrives another way, such as a paste, stays as it came until focus
 * leaves.
 */
#include "ui/IntegerInput.h"

#include "collect/SearchInputs.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quillmarsh {

QString NormaliseIntegerText(const QString& text)
{
    // Whatever ParseLeadingInteger reads is clamped to the 32-bit range, so a text of 99999999999
    // comes out as 2147483647.
    const std::int64_t value = std::clamp<std::int64_t>(
        ParseLeadingInteger(std::u16string_view(
            reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()))),
        std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    return value == 0 ? QString() : QString::number(value);
}

IntegerInput::IntegerInput(QWidget* parent) : QLineEdit(parent) { setAlignment(Qt::AlignCenter); }

void IntegerInput::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Only printable text typed without Control or Alt is checked, so Backspace, the arrows and
    // shortcuts such as paste still reach the line edit; one bad character drops the whole key.
    if (!typed.isEmpty() && typed[0].isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        for (QChar c : typed) {
            if (c != u'-' && !(c >= u'0' && c <= u'9')) {
                event->accept(); // dropped
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void IntegerInput::inputMethodEvent(QInputMethodEvent* event)
{
    QString kept;
    for (QChar c : event->commitString())
        if (c == u'-' || (c >= u'0' && c <= u'9'))
            kept += c;
    if (kept == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // A commit of "1a-2" goes on as "1-2", with the same pre-edit text, attributes and replacement
    // range.
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
}

void IntegerInput::focusOutEvent(QFocusEvent* event)
{
    // The box's own context menu takes the focus only for a moment: a paste from it must find
    // the text as the user left it.
    if (event->reason() == Qt::PopupFocusReason) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    const QString normal = NormaliseIntegerText(text());
    if (normal != text())
        setText(normal);
    QLineEdit::focusOutEvent(event);
}

} // namespace quillmarsh
