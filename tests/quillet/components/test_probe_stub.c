/* The probe for a test component built for Windows, where no test program supplies it: it notes
   nothing, and the component answers as a well-behaved one would. */

#include "quillet/components/test_probe.h"

void quilletProbeLoaded(int loaded)
{
    (void)loaded;
}

void quilletProbeObjects(int change)
{
    (void)change;
}

void quilletProbeCalled(const char *entry)
{
    (void)entry;
}

void quilletProbeReceived(PCOM_BSTR text, PCOM_ULONG references)
{
    (void)text, (void)references;
}

PCOM_HRESULT quilletProbeShowMessageResult(void)
{
    return PCOM_S_OK;
}

int quilletProbeOffersInterface(void)
{
    return 1;
}
