#include "Dirrow.LogForm.h"

#include "GnuGetText.h"

TLogForm::TLogForm() {
  CreateHandle(L"Dirrow.LogForm", 0, WS_OVERLAPPEDWINDOW, Tr(L"History"), CW_USEDEFAULT, CW_USEDEFAULT, 906, 871,
               nullptr);
}

void TLogForm::SetApplicationId(const std::wstring& ApplicationId) { FApplicationId = ApplicationId; }

void TLogForm::ShowModal() {}
