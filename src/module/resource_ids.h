// Identifiers of the add-in DLL's own resources.
#pragma once

#define IDR_TYPELIB 1

// Button icons, one icon group each.
#define IDI_BUTTON_CHANGED 211
#define IDI_BUTTON_DEFINE 212
#define IDI_BUTTON_DELETE 213
#define IDI_BUTTON_HELP 214
#define IDI_BUTTON_REFRESH 215
#define IDI_BUTTON_CANCEL 216
