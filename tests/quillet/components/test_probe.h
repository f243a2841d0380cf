#ifndef QUILLET_TEST_PROBE_H
#define QUILLET_TEST_PROBE_H

/* What the test component saw, kept by the test program so that it outlives the component's
   library being unloaded. The component is written in C and reports through these functions,
   which the test program exports. */

#include "platform/com/abi.h"

PCOM_EXTERN_C void quilletProbeLoaded(int loaded);                  /* 1 on load, 0 on unload */
PCOM_EXTERN_C void quilletProbeObjects(int change);                 /* +1 made, -1 destroyed */
PCOM_EXTERN_C void quilletProbeCalled(const char *entry);           /* the table entry that ran */
PCOM_EXTERN_C void quilletProbeReceived(PCOM_BSTR text, PCOM_ULONG references);
PCOM_EXTERN_C PCOM_HRESULT quilletProbeShowMessageResult(void);
PCOM_EXTERN_C int quilletProbeOffersInterface(void);

#ifdef __cplusplus
#include <string>
#include <vector>

struct TestComponentProbe {
    int loads = 0;   // times the library was loaded
    int unloads = 0; // times it was unloaded
    int created = 0; // objects made
    int alive = 0;   // objects not yet destroyed
    std::vector<std::string> calls;                  // each table entry that ran, by its name
    std::vector<std::u16string> received;            // each ShowMessage text, every unit as given
    std::vector<PCOM_ULONG> referencesDuringCall;    // the object's reference count in each ShowMessage
    PCOM_HRESULT showMessageResult = PCOM_S_OK;      // what ShowMessage returns
    bool offersInterface = true;                     // whether objects answer IID_IMessageComponent
};

TestComponentProbe *quilletTestProbe();
#endif

#endif
