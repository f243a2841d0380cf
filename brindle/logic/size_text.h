#pragma once

#include <QString>

namespace brindle {

// A size as the list shows it: "N bytes" below a kilobyte, else KB, MB, GB or TB (of 1024 each)
// with one decimal, in the default locale's digits ("1.5 KB", "1.2 GB").
QString sizeText(quint64 bytes);
// The exact byte count with the locale's group separators: "1,288,490,189 bytes".
QString exactSizeText(quint64 bytes);

} // namespace brindle
