// The one owning interface pointer of the add-in.
//
// ComPtr<T> holds exactly one counted reference. The ownership verbs are
// explicit: Attach takes a reference without AddRef, Detach gives it away,
// Put() releases the held reference and hands out the slot for an
// out-parameter.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <utility>

namespace vx {

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}

    // Shares the reference: adds one of its own.
    explicit ComPtr(T* p) noexcept : m_p(p) { AddRefHeld(); }

    ComPtr(const ComPtr& other) noexcept : m_p(other.m_p) { AddRefHeld(); }
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}

    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) noexcept {
        if (this != &other) {
            ComPtr copy(other);
            Swap(copy);
        }
        return *this;
    }
    // The new reference is in place before the old one goes: releasing a
    // reference may call out, and whatever comes in meanwhile finds the
    // pointer it will keep.
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            if (T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr))) old->Release();
        }
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }

    // Takes over a reference that the caller already owns.
    static ComPtr Attach(T* p) noexcept {
        ComPtr result;
        result.m_p = p;
        return result;
    }

    // Gives the reference away; the caller now owns it.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    // Releases the held reference and returns the slot for an out-parameter.
    T** Put() noexcept {
        Reset();
        return &m_p;
    }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

    void Reset() noexcept {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }

    // Hands out a new reference through an out-parameter.
    void CopyTo(T** out) const noexcept {
        *out = m_p;
        AddRefHeld();
    }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    void Swap(ComPtr& other) noexcept { std::swap(m_p, other.m_p); }

    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.m_p == b.m_p; }

private:
    void AddRefHeld() const noexcept {
        if (m_p) m_p->AddRef();
    }

    T* m_p = nullptr;
};

// Asks any object for an interface by IID; empty when the object is null or
// does not answer it. The HRESULT of the query is returned through hr.
template <class T>
ComPtr<T> QueryAs(IUnknown* object, REFIID iid, HRESULT* hr = nullptr) noexcept {
    ComPtr<T> result;
    HRESULT status = E_POINTER;
    if (object) status = object->QueryInterface(iid, result.PutVoid());
    if (FAILED(status)) result.Reset();
    if (hr) *hr = status;
    return result;
}

template <class T>
ComPtr<T> QueryAs(IUnknown* object, HRESULT* hr = nullptr) noexcept {
    return QueryAs<T>(object, __uuidof(T), hr);
}

}  // namespace vx
