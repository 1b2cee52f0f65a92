// The firmware update workflow of the main window (placeholder: being written).

#include "TRXProgAppForm.h"

void TRXProgAppForm::FirmUpdate() {}
