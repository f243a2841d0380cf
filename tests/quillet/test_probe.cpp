#include "quillet/components/test_probe.h"

// The probe's side of the functions the test component calls; the test program is linked with
// exported symbols, so the component's library finds them.
TestComponentProbe *quilletTestProbe()
{
    static TestComponentProbe probe;
    return &probe;
}

void quilletProbeLoaded(int loaded)
{
    ++(loaded ? quilletTestProbe()->loads : quilletTestProbe()->unloads);
}

void quilletProbeObjects(int change)
{
    if (change > 0)
        ++quilletTestProbe()->created;
    quilletTestProbe()->alive += change;
}

void quilletProbeCalled(const char *entry)
{
    quilletTestProbe()->calls.emplace_back(entry);
}

void quilletProbeReceived(PCOM_BSTR text, PCOM_ULONG references)
{
    quilletTestProbe()->received.emplace_back(text ? text : u"", PCOM_SysStringLen(text));
    quilletTestProbe()->referencesDuringCall.push_back(references);
}

PCOM_HRESULT quilletProbeShowMessageResult()
{
    return quilletTestProbe()->showMessageResult;
}

int quilletProbeOffersInterface()
{
    return quilletTestProbe()->offersInterface;
}
