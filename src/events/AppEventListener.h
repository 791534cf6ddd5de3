// The sink of Excel's application events and the list of the simulator's
// workbooks: two maps from a workbook key (the workbook's full name, ANSI,
// compared byte by byte) to the block's main node and the simulation's top
// node that the simulator handed over for that workbook.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <map>
#include <memory>
#include <string>

#include "platform/com_ptr.h"
#include "platform/excel.h"
#include "platform/identities.h"

namespace vx {

class CVelXl;
class EventArguments;

class CAppEventListener final : public IDispatch {
public:
    // The listener reaches the controller through a weak reference, and
    // holds a strong one for the length of each event.
    explicit CAppEventListener(std::weak_ptr<CVelXl> velXl) noexcept;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    // IDispatch: no type information; Invoke receives the events.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) noexcept override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) noexcept override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) noexcept override;

    // Subscribes to Excel's application events; stays unattached when the
    // application, its connection point container or the point is missing.
    void AttachToSource(IDispatch* application);
    void DetachFromSource() noexcept;

    // The nodes that a removal took out of the maps. Releasing a node calls
    // out, and a call that comes in meanwhile must find the maps, and what
    // the caller did about the removal, as they will stay: a caller that
    // holds them lets them go when it is done.
    struct RemovedNodes {
        ComPtr<ISimNode> main;
        ComPtr<ISimNode> top;
    };

    // The workbook list. With removed, the nodes taken out go to the caller;
    // without, they are released before the call returns.
    int RemoveWorkBkFromList(const xl::Workbook& workbook, RemovedNodes* removed = nullptr);
    int RemoveWorkBkFromListGivenName(const std::string& key, RemovedNodes* removed = nullptr);
    bool WorkBKInList(const xl::Workbook& workbook);
    bool SheetInList(const xl::Worksheet& worksheet);
    size_t SavedWorkBks() const noexcept { return m_mapMainNodes.size(); }

    using NodeMap = std::map<std::string, ComPtr<ISimNode>>;
    // The node stored under a workbook key, with a reference of its own; none
    // when the key is absent. The maps are not changed.
    static ComPtr<ISimNode> NodeFor(const NodeMap& map, const std::string& key);
    ComPtr<ISimNode> MainNodeFor(const std::string& key) const { return NodeFor(m_mapMainNodes, key); }

    // Fields, in declaration order.
    LONG m_nRefCount = 0;
    ComPtr<IConnectionPoint> m_pConnectionPoint;
    DWORD m_dwCookie = 0;
    NodeMap m_mapMainNodes;
    NodeMap m_mapTopNodes;
    std::weak_ptr<CVelXl> m_pVelXl;

private:
    ~CAppEventListener();

    bool FindPoint(IConnectionPointContainer* container, const IID& events);

    using EventHandler = void (*)(CAppEventListener& listener, const EventArguments& args);
    static EventHandler HandlerFor(DISPID member) noexcept;

    // Takes an entry out of a map; the node goes when the caller lets go of
    // it, with the map already without it.
    static ComPtr<ISimNode> TakeOut(NodeMap& map, const std::string& key);

    void HandleWindowActivate(IUnknown* wb, IUnknown* wn);
    void HandleSheetSelectionChange(IUnknown* sh, IUnknown* target);
    void HandleSheetActivate(IUnknown* sh);
    void HandleSheetDeactivate(IUnknown* sh);
    void HandleSheetChange(IUnknown* sh, IUnknown* target);
    void HandleNewWorkbook(IUnknown* wb);
    void HandleWorkbookActivate(IUnknown* wb);
    void HandleWorkbookDeActivate(IUnknown* wb);
    // Cancel is Excel's boolean, to be written through; null when Excel
    // passed none by reference.
    void HandleBeforeWorkbookClose(IUnknown* wb, VARIANT_BOOL* cancel);
};

}  // namespace vx
