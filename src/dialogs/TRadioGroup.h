#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A titled group of radio buttons read and set by item index (-1: none chosen).
// Clicked() follows a click on an item and every SetItemIndex, as the dialogs' rules expect.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const { return m_buttons.at(index); }
    int Count() const { return int(m_buttons.size()); }

  signals:
    void Clicked();

  private:
    QButtonGroup* m_group;
    QList<QRadioButton*> m_buttons;
};
