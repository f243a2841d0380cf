#include "quillet/components/test_probe.h"

// Exported by the test program (it is linked with exported symbols) for the test component.
extern "C" TestComponentProbe *quilletTestProbe()
{
    static TestComponentProbe probe;
    return &probe;
}
