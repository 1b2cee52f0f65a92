#include "CommandMenu.h"

// The boot-mode test commands are added here (placeholder: the menu stays empty for now).
void BuildCommandMenu(TRXProgAppForm*, QMenu*) {}
