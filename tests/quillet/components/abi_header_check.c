/* Compiled for other targets than this machine's (see CMakeLists.txt), never linked: the C
   header's layout assertions must hold there too, its entry points must carry the platform's
   standard calling convention, and the export macro must be accepted. */

#include "platform/com/interfaces_c.h"

#if defined(_WIN32)
typedef PCOM_HRESULT(__stdcall *StandardEntry)(void);
#else
typedef PCOM_HRESULT (*StandardEntry)(void);
#endif

PCOM_EXPORT PCOM_HRESULT PCOM_CALL DllCanUnloadNow(void)
{
    return PCOM_S_OK;
}

/* Without a cast, so a calling convention other than the standard one fails to compile. */
StandardEntry standardEntry = DllCanUnloadNow;
