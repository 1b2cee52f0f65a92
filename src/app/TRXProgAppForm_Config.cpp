// The settings dialog behind "環境設定..." (placeholder: being written).

#include "TRXProgAppForm.h"

void TRXProgAppForm::MnSetConfigClick() {}
