// Resource numbers of the stand-in wizard's dialog (shared by the resource
// script and the code, so plain defines).
#pragma once

#define IDD_DEFINE_VARIABLE 100
#define IDC_VARIABLE_NAME 1001
