// The Progress control as its container sees it: the dispatch interface _Progress (members by id),
// its window, and its persistence in a property bag.
#pragma once

#include "progres/com/com.h"
#include "progres/com/objects.h"
#include "progres/progress_control.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace progres {

class ProgressObject final : public com::IDispatch, public com::IControlObject {
public:
    // Runs the creation steps; throws ControlError when they fail.
    static ProgressObject* Create();  // reference count 1

    com::HRESULT QueryInterface(com::REFIID iid, void** object) override;
    com::ULONG AddRef() override;
    com::ULONG Release() override;

    com::HRESULT Invoke(com::DISPID id, std::uint16_t flags, com::DISPPARAMS* params, com::VARIANT* result) override;
    com::HRESULT GetIDOfName(const char* name, com::DISPID* id) override;

    com::HRESULT SetSite(com::IControlSite* site) override;
    com::HRESULT SetClientSize(int width, int height) override;
    com::HRESULT GetClientSize(int* width, int* height) override;
    com::HRESULT Paint() override;
    com::HRESULT GetWindowPixels(const std::uint32_t** bits, int* width, int* height, int* stride) override;
    com::HRESULT Load(com::IPropertyBag* bag) override;
    com::HRESULT Save(com::IPropertyBag* bag) override;

    // Progress objects of this library alive.
    static int LiveCount();

private:
    friend struct ProgressObjectInternals;  // progress_object_internal.h

    ProgressObject();
    ~ProgressObject();
    com::HRESULT Dispatch(com::DISPID id, std::uint16_t flags, com::DISPPARAMS* params, com::VARIANT* result);
    void NotifyView();

    com::ULONG refs_ = 1;
    std::unique_ptr<Progress> control_;
    com::ComPtr<com::IControlSite> site_;
    std::uint64_t shownPaints_ = 0;
};

}  // namespace progres
