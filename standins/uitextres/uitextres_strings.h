// The entry point of uitextres_strings.dll, the library beside the text
// library stand-in that holds its texts.
#pragma once

#ifdef VX_BUILDING_UITEXTRES_STRINGS
#define VX_UITEXTRES_STRINGS_API
#else
#define VX_UITEXTRES_STRINGS_API __declspec(dllimport)
#endif

// The text of a number, "" for a number without one; a literal of the
// library's, valid while it is loaded.
extern "C" VX_UITEXTRES_STRINGS_API const char* __cdecl UiTextResLookup(int id);
