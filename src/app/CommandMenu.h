#pragma once

class QMenu;
class TRXProgAppForm;

// Fills the hidden maintenance menu "コマンド" with the boot-mode test commands.
void BuildCommandMenu(TRXProgAppForm* form, QMenu* menu);
