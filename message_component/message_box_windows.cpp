// The box on Windows: the system's own, which any thread may show and which runs its own message
// loop until it is closed.

#include "message_component/message_box.h"

#include <windows.h>

com::HRESULT showMessageBox(const MessageText &message)
{
    std::u16string text = message.shown;
    if (!message.note.empty())
        text += u"\n\n" + message.note;
    const int answer = MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.c_str()), L"MessageComponent",
                                   MB_OK | MB_ICONINFORMATION);
    return answer == 0 ? PCOM_E_FAIL : PCOM_S_OK;
}
