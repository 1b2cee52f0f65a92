/*
 * Formats spin-box values in the widget's locale without group separators. In free mode it shows
 * up to three decimals and trims them away when they carry nothing.
 */
#include "NumEdit.h"

NumEdit::NumEdit(double minimum, double maximum, double step, int decimals, QWidget* parent)
    : QDoubleSpinBox(parent), m_free(decimals == kFreeDecimals) {
    setDecimals(m_free ? kMaxDecimals : decimals);
    setRange(minimum, maximum);
    setSingleStep(step);
    setGroupSeparatorShown(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// In free mode the value is first written with three places, then trimmed: 4.900 becomes 4.9, and
// 115200.000 becomes 115200.
QString NumEdit::textFromValue(double value) const {
    QString text = locale().toString(value, 'f', decimals());
    text.remove(locale().groupSeparator());
    if (m_free && text.contains(locale().decimalPoint())) {
        // Trailing zeros and a bare decimal point say nothing.
        while (text.endsWith(locale().zeroDigit())) text.chop(locale().zeroDigit().size());
        if (text.endsWith(locale().decimalPoint()))
            text.chop(locale().decimalPoint().size());
    }
    return text;
}
