/*
 * Builds one radio button per item in a grid, filled row by row. All the buttons share an
 * exclusive button group whose ids are the item indices, so the checked id is the chosen item.
 */
#include "TRadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setVerticalSpacing(0);
    // Zero or negative columns count as one, which also keeps i / cols from dividing by zero. With
    // 3 items in 2 columns, item 2 lands at row 1, column 0.
    const int cols = qMax(1, columns);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items.at(i), this);
        m_group->addButton(b, i);
        m_buttons.append(b);
        grid->addWidget(b, i / cols, i % cols);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &TRadioGroup::Clicked);
}

int TRadioGroup::ItemIndex() const {
    // checkedId gives -1 when no button is checked.
    return m_group->checkedId();
}

// An index out of range clears the choice. Clicked is emitted even when nothing changed.
void TRadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < m_buttons.size()) {
        m_buttons.at(index)->setChecked(true);
    } else if (QAbstractButton* b = m_group->checkedButton()) {
        // An exclusive group cannot uncheck its last button; lift that for a moment.
        m_group->setExclusive(false);
        b->setChecked(false);
        m_group->setExclusive(true);
    }
    emit Clicked();
}
