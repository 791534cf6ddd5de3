// Writes the add-in's ribbon document, as GetCustomUI hands it to Office, to
// the file named on the command line (UTF-8), for the schema check.
#include <windows.h>

#include <cstdio>
#include <string>

#include "addin/ribbon_document.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const std::wstring document = vx::kRibbonDocument;
    const int size = WideCharToMultiByte(CP_UTF8, 0, document.c_str(), static_cast<int>(document.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, document.c_str(), static_cast<int>(document.size()), utf8.data(), size, nullptr,
                        nullptr);
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) return 1;
    const bool written = std::fwrite(utf8.data(), 1, utf8.size(), out) == utf8.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
