// The IUnknown of every COM object of the stand-ins and of the tests' fakes:
// the reference count, QueryInterface over the object's interfaces, and the
// census entry (census.h) that every object holds from its construction to
// its destruction.
//
//   class Launcher final : public kit::ComObject<IDispatch> {
//   public:
//       Launcher() : ComObject("help", "HtmlHelpLauncher") {}
//       ... the IDispatch methods ...
//   };
//   ComPtr<Launcher> launcher = ComPtr<Launcher>::Attach(new Launcher());  // its first reference
//
// An object starts with one reference, its maker's. QueryInterface answers
// IUnknown (the first interface listed), each listed interface by its IID,
// and IDispatch when a listed interface derives from it (the first such);
// an object that answers more IIDs with one of its interfaces (an Excel
// dispinterface's, an events interface) overrides InterfaceFor and asks
// ComObject::InterfaceFor for the rest. Three hooks let a stand-in take part
// in the plumbing without writing it again: OnQuery (refuse a query, count
// it), OnAnswered (a query answered) and OnReleased (a Release done, before
// the object may go).
//
// The family names the stand-in ("excel", "simnode", "wizard", "test"...),
// the kind the object's class ("Range", "SimNode"...): string literals,
// since the census keeps the pointers.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <oaidl.h>

#include <atomic>
#include <type_traits>

#include "common/live_list.h"

namespace vx::kit {

enum class Lifetime {
    Heap,     // made with new: the last Release deletes it
    Unowned,  // on the stack or in static storage: its references are
              // counted and reported, but its owner ends it, not Release
};

// What every ComObject has, whatever its interfaces.
class ComObjectRoot {
public:
    ComObjectRoot(const ComObjectRoot&) = delete;
    ComObjectRoot& operator=(const ComObjectRoot&) = delete;

    ULONG RefCount() const noexcept { return m_refs.load(std::memory_order_relaxed); }

protected:
    ComObjectRoot(const char* family, const char* kind, Lifetime lifetime) noexcept;
    virtual ~ComObjectRoot();

    ULONG AddReference() noexcept { return ++m_refs; }
    // Drops one reference, tells OnReleased, and deletes a heap object whose
    // last reference it was.
    ULONG ReleaseReference() noexcept;

    // Runs first in QueryInterface: a failure refuses the query with that
    // code, whatever the object answers.
    virtual HRESULT OnQuery(REFIID) noexcept { return S_OK; }
    // A query was answered (its reference added).
    virtual void OnAnswered(REFIID) noexcept {}
    // A Release left remaining references; the object is deleted after this
    // when none is left.
    virtual void OnReleased(ULONG /*remaining*/) noexcept {}

private:
    friend class detail::LiveList<ComObjectRoot>;
    friend struct CensusAccess;

    std::atomic<ULONG> m_refs{1};
    const char* m_family;
    const char* m_kind;
    Lifetime m_lifetime;
    // The census's list of live objects.
    ComObjectRoot* m_previous = nullptr;
    ComObjectRoot* m_next = nullptr;
};

template <class First, class... Others>
class ComObject : public First, public Others..., public ComObjectRoot {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (const HRESULT refused = OnQuery(iid); FAILED(refused)) return refused;
        void* found = InterfaceFor(iid);
        if (!found) return E_NOINTERFACE;
        AddReference();
        *out = found;
        OnAnswered(iid);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return ReleaseReference(); }

    // The object's identity: its first interface.
    IUnknown* Unknown() noexcept { return static_cast<First*>(this); }

protected:
    ComObject(const char* family, const char* kind, Lifetime lifetime = Lifetime::Heap) noexcept
        : ComObjectRoot(family, kind, lifetime) {}

    // The interface pointer QueryInterface answers for iid; null refuses it
    // with E_NOINTERFACE.
    virtual void* InterfaceFor(REFIID iid) noexcept {
        if (IsEqualIID(iid, IID_IUnknown)) return static_cast<First*>(this);
        void* found = Listed<First, Others...>(iid);
        if (!found && IsEqualIID(iid, IID_IDispatch)) found = FirstDispatch<First, Others...>();
        return found;
    }

private:
    template <class Interface, class... Rest>
    void* Listed(REFIID iid) noexcept {
        if (IsEqualIID(iid, __uuidof(Interface))) return static_cast<Interface*>(this);
        if constexpr (sizeof...(Rest) > 0) {
            return Listed<Rest...>(iid);
        } else {
            return nullptr;
        }
    }

    template <class Interface, class... Rest>
    void* FirstDispatch() noexcept {
        if constexpr (std::is_base_of_v<IDispatch, Interface>) {
            return static_cast<Interface*>(this);
        } else if constexpr (sizeof...(Rest) > 0) {
            return FirstDispatch<Rest...>();
        } else {
            return nullptr;
        }
    }
};

// The IDispatch part of an object that offers no type information (it is
// driven by name or through its vtable): GetTypeInfoCount answers 0,
// GetTypeInfo DISP_E_BADINDEX.
inline HRESULT NoTypeInfoCount(UINT* count) noexcept {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

inline HRESULT NoTypeInfo(ITypeInfo** info) noexcept {
    if (!info) return E_POINTER;
    *info = nullptr;
    return DISP_E_BADINDEX;
}

}  // namespace vx::kit
