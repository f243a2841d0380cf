#pragma once

#include <string>
#include <string_view>

// What MessageComponent's box shows for a text: the text itself, its zero units as visible signs,
// and only its start when it is longer than a box can lay out, with a note saying so.
struct MessageText {
    std::u16string shown;
    std::u16string note; // empty unless the text was shortened
};

MessageText messageText(std::u16string_view text);
