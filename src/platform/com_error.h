// The error object of the add-in's inside code, and the one boundary helper
// through which every COM method body runs.
#pragma once

#include <windows.h>
#include <cguid.h>

#include <exception>
#include <new>

namespace vx {

// A failed COM or automation call: its HRESULT and the interface that failed.
class ComError : public std::exception {
public:
    ComError(HRESULT hr, const IID& iid) noexcept : m_hr(hr), m_iid(iid) {}
    explicit ComError(HRESULT hr) noexcept : m_hr(hr), m_iid(IID_NULL) {}

    HRESULT Code() const noexcept { return m_hr; }
    const IID& Interface() const noexcept { return m_iid; }
    const char* what() const noexcept override { return "COM call failed"; }

private:
    HRESULT m_hr;
    IID m_iid;
};

// Raises ComError for a failed HRESULT; hands a success code back.
inline HRESULT ThrowIfFailed(HRESULT hr, const IID& iid = IID_NULL) {
    if (FAILED(hr)) throw ComError(hr, iid);
    return hr;
}

// Runs a COM method body. A ComError becomes its HRESULT, an allocation
// failure E_OUTOFMEMORY and anything else E_FAIL, so no exception ever
// crosses a vtable into the host. The body returns the method's HRESULT.
template <class Body>
HRESULT ComBoundary(Body&& body) noexcept {
    try {
        return body();
    } catch (const ComError& error) {
        // A ComError always carries a failure; guard against a stray success.
        return FAILED(error.Code()) ? error.Code() : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// Runs inside code where the caller has decided that an Excel error ends the
// step quietly; answers whether the step ran to its end. Allocation failures
// still propagate.
template <class Body>
bool SwallowComError(Body&& body) {
    try {
        body();
        return true;
    } catch (const ComError&) {
        return false;
    }
}

}  // namespace vx
