#pragma once

// The published contract of MessageComponent: its class, its dual interface and the one
// method clients call, early bound through the function table or late bound by name.

#include "platform/com/interfaces.h"

inline constexpr com::CLSID CLSID_MessageComponent =
    {0x7D785DF5, 0x07C0, 0x11D0, {0x89, 0x6C, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr com::IID IID_IMessageComponent =
    {0x7D785DF1, 0x07C0, 0x11D0, {0x89, 0x6C, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// The dispatch identifier of ShowMessage, for IDispatch::Invoke.
constexpr com::DISPID DISPID_ShowMessage = 1;

// ShowMessage is the eighth entry of the function table: after IUnknown's three and
// IDispatch's four. It shows `text` (any length, embedded zeros allowed; the caller keeps
// ownership) and returns when the user has seen it.
struct IMessageComponent : com::IDispatch {
    virtual com::HRESULT PCOM_CALL ShowMessage(com::BSTR text) = 0;
};
