// The enabled state of the window's commands.
#include "brindle/main_form.h"

#include <QListWidget>
#include <QPushButton>

void TMainForm::UpdateButtons()
{
    const bool listed = ListBox1->count() > 0;
    RemoveButton->setEnabled(!ListBox1->selectedItems().isEmpty());
    ClearButton->setEnabled(listed);
    SearchButton->setEnabled(listed);
}
