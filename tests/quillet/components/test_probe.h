#pragma once

#include "platform/com/interfaces.h"

#include <string>
#include <vector>

// What the test component saw, kept by the test program so that it outlives the component's
// library being unloaded. The component finds it through quilletTestProbe(), which the test
// program exports.
struct TestComponentProbe {
    int loads = 0;       // times the library was loaded (its static constructor ran)
    int unloads = 0;     // times it was unloaded (its static destructor ran)
    int created = 0;     // objects made
    int alive = 0;       // objects not yet destroyed
    std::vector<std::u16string> received;       // each ShowMessage text, every unit as given
    std::vector<ULONG> referencesDuringCall;    // the object's reference count in each ShowMessage
    HRESULT showMessageResult = S_OK;           // what ShowMessage returns
    bool offersInterface = true;                // whether objects answer IID_IMessageComponent
};

extern "C" __attribute__((visibility("default"))) TestComponentProbe *quilletTestProbe();
