#include "message_component/message_text.h"

#include <algorithm>
#include <string>

namespace {

// A message box label lays out all of its text at once; beyond a few thousand characters it
// grows taller than any screen and slow to show, so a longer text is shown in part.
constexpr std::size_t shownLength = 4000;

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

std::u16string decimal(std::size_t n)
{
    const std::string digits = std::to_string(n);
    return {digits.begin(), digits.end()};
}

} // namespace

MessageText messageText(std::u16string_view text)
{
    std::size_t length = std::min(text.size(), shownLength);
    if (length < text.size() && isHighSurrogate(text[length - 1]))
        --length; // never split a surrogate pair
    MessageText message{std::u16string(text.substr(0, length)), {}};
    std::replace(message.shown.begin(), message.shown.end(), u'\0', u'\u2400'); // a visible sign for each zero unit
    if (length < text.size()) {
        message.shown += u'\u2026';
        message.note = u"The message has " + decimal(text.size()) + u" characters; the first " + decimal(shownLength)
            + u" are shown.";
    }
    return message;
}
