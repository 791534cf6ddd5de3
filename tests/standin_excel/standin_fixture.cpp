#include "standin_fixture.h"

namespace vx::test {

RawResult InvokeRaw(IDispatch* object, DISPID id, WORD flags, const std::vector<Variant>& args) {
    std::vector<VARIANTARG> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->Raw());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    RawResult result;
    EXCEPINFO info{};
    UINT argError = 0;
    result.hr = object->Invoke(id, IID_NULL, 0, flags, &params, result.value.Put(), &info, &argError);
    result.scode = info.scode;
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return result;
}

}  // namespace vx::test
