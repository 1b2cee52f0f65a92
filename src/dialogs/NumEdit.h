#pragma once

#include <QDoubleSpinBox>

// A number edit with up-down buttons. With fixed decimals it always shows that many; without, it
// shows a value as short as it is (115200, 4.9) and keeps up to kMaxDecimals of what is typed, so
// a stored integer can be cut from a fractional entry.
class NumEdit : public QDoubleSpinBox {
    Q_OBJECT
  public:
    static constexpr int kFreeDecimals = -1;
    static constexpr int kMaxDecimals = 3;

    NumEdit(double minimum, double maximum, double step, int decimals, QWidget* parent);

  protected:
    QString textFromValue(double value) const override;

  private:
    bool m_free;
};
