// The Excel host: a process that plays Microsoft Excel for the add-in. It
// loads the registered COM add-ins as Office does, serves Excel's object
// model from its single-threaded apartment (registered as the active Excel
// Application, so that the simulator reaches it from its own process), runs a
// session script of user steps and prints what the add-in did.
//
//   excelhost.exe SESSION [/page:FILE]
//
// The exit code is 0 when the session ran as its script says.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

#include "excelhost/excel_host.h"
#include "platform/com_types.h"

int wmain(int argc, wchar_t** argv) {
    std::string session;
    std::string page;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument.compare(0, 6, L"/page:") == 0) {
            page = vx::ToAnsi(std::wstring_view(argument).substr(6));
        } else if (session.empty()) {
            session = vx::ToAnsi(std::wstring_view(argument));
        } else {
            session.clear();
            break;
        }
    }
    if (session.empty()) {
        std::fprintf(stderr, "usage: excelhost SESSION [/page:FILE]\n");
        return 2;
    }
    if (page.empty()) {
        const size_t name = session.find_last_of("\\/") + 1;
        page = session.substr(name, session.rfind('.') > name ? session.rfind('.') - name : std::string::npos) + ".html";
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    auto host = std::make_unique<vx::host::ExcelHost>(session, page);
    host->Run();
    // The census counts what is left once the apartment, with the stubs that
    // other processes held, is gone.
    CoUninitialize();
    const int status = host->Finish();
    host.reset();
    return status;
}
